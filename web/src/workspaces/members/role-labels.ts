import type { WorkspaceRole } from './member-calls';

const LABELS: Record<WorkspaceRole, string> = { owner: 'Owner', admin: 'Admin', member: 'Member', viewer: 'Viewer' };

export const ROLE_DESCRIPTIONS = {
  admin: 'Can edit everything, and invite and manage people.',
  member: 'Can read and edit every page.',
  viewer: 'Can read every page, but not change anything.',
} as const;

/** A role the server names that this version does not know is shown as it is. */
export const roleLabel = (role: WorkspaceRole | string): string => (Object.hasOwn(LABELS, role) ? LABELS[role as WorkspaceRole] : role);
