import type { WorkspaceRole } from './member-calls';

const LABELS: Record<WorkspaceRole, string> = { owner: 'Owner', admin: 'Admin', member: 'Member', viewer: 'Viewer' };

export const ROLE_DESCRIPTIONS = {
  admin: 'Can edit everything, and invite and manage people.',
  member: 'Can read and edit every page.',
  viewer: 'Can read every page, but not change anything.',
} as const;

export const roleLabel = (role: WorkspaceRole): string => LABELS[role];
