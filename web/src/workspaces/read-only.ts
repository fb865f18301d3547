// Why a workspace cannot be changed here, in the words shown instead of acting.
export type ReadOnlyReason = 'viewer' | 'removed' | 'signed-out' | 'other-account';

export function readOnlyNotice(reason: ReadOnlyReason): string {
  if (reason === 'viewer') return 'You can view this workspace';
  if (reason === 'removed') return 'You no longer have access to this workspace';
  return 'These notes are read-only until you sign in';
}

/** The title of a disabled editing control. */
export function readOnlyTitle(reason: ReadOnlyReason): string {
  if (reason === 'viewer') return 'You can view this workspace';
  if (reason === 'removed') return 'You no longer have access to this workspace';
  return 'Sign in again to edit';
}

export function readOnlyProps(reason: ReadOnlyReason | null): { disabled?: true; title?: string } {
  return reason ? { disabled: true, title: readOnlyTitle(reason) } : {};
}
