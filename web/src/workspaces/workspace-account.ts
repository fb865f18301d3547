// The signed-in person as the workspace screens show them: who they are, their part in this workspace, and the one
// thing they can do about the session from here (sign out). Only a signed-in session provides one.

export interface WorkspaceAccount {
  name: string;
  email: string;
  /** The owner's role is not shown; members see theirs with the workspace's name. */
  owner: boolean;
  /** The role's display label, e.g. "Editor". */
  roleLabel: string;
  workspaceName: string;
  /** The workspace is synced with a server (a local one has no members). */
  synced: boolean;
  /** This person's access to the workspace has been removed. */
  removed: boolean;
  signingOut: boolean;
  onSignOut(): void;
}
