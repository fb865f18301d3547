// Leaving a server workspace: off the server first, then this device's copy, once more a moment later in case a
// tab was still writing. The access-lost dialog stays away meanwhile.
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { clearBeingRemoved, markBeingRemoved } from '../being-removed';
import { removeLocalWorkspace, type RemovalStore } from '../remove-local';
import { removeMember } from './member-calls';

export const LOCAL_REMOVAL_FAILED = "Couldn't remove this workspace from this browser.";
export const SECOND_REMOVAL_MS = 500;

/** The copy on this device could not be removed; its text is shown as it is. */
export class LocalRemovalError extends Error {
  override readonly name = 'LocalRemovalError';
  constructor() {
    super(LOCAL_REMOVAL_FAILED);
  }
}

export interface LeaveInput {
  workspaceId: string;
  selfId: string;
  store: RemovalStore;
  registry: Pick<WorkspaceRegistry, 'removeWorkspaces'>;
  goToStart(): void;
  remove?: (workspaceId: string, userId: string) => Promise<void>;
  later?: (run: () => void, ms: number) => void;
}

export async function leaveWorkspace(input: LeaveInput): Promise<void> {
  const { workspaceId } = input;
  markBeingRemoved(workspaceId);
  try {
    await (input.remove ?? removeMember)(workspaceId, input.selfId);
  } catch (failure) {
    clearBeingRemoved(workspaceId);
    throw failure;
  }
  try {
    await removeLocalWorkspace(input.store, input.registry, workspaceId);
  } catch {
    clearBeingRemoved(workspaceId);
    throw new LocalRemovalError();
  }
  input.goToStart();
  (input.later ?? ((run, ms) => setTimeout(run, ms)))(() => {
    void removeLocalWorkspace(input.store, input.registry, workspaceId)
      .catch(() => undefined)
      .finally(() => clearBeingRemoved(workspaceId));
  }, SECOND_REMOVAL_MS);
}
