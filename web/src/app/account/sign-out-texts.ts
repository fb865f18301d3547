// The words of the sign-out dialog. The place is "this device" inside the desktop host and "this browser" in a
// browser, since that is where the notes stay or go.

export type SignOutKind = 'deleted' | 'everywhere' | 'plain';

export interface SignOutRequest {
  everywhere: boolean;
  deleted: boolean;
}

export const placeWord = (native: boolean) => (native ? 'this device' : 'this browser');

export function signOutKind(request: SignOutRequest): SignOutKind {
  return request.deleted ? 'deleted' : request.everywhere ? 'everywhere' : 'plain';
}

export function signOutTitle(kind: SignOutKind): string {
  return { deleted: 'Your account is deleted.', everywhere: 'Sign out everywhere?', plain: 'Sign out?' }[kind];
}

export function signOutDescription(kind: SignOutKind, place: string): string {
  if (kind === 'deleted') return `You are signed out. Choose what happens to the notes this account left on ${place}.`;
  if (kind === 'everywhere') return 'Every device signed in to this account, including this one, will need to sign in again.';
  return 'You will need to sign in again to sync this device.';
}

/** The line about unsent edits; none while every page reached the server. */
export function unsentText(kind: SignOutKind, pending: number): string | null {
  if (pending <= 0) return null;
  if (kind === 'deleted') {
    return pending === 1
      ? '1 page of edits never reached the server. It stays only on this device if you keep the notes.'
      : `${pending} pages of edits never reached the server. They stay only on this device if you keep the notes.`;
  }
  return pending === 1 ? "1 page hasn't reached the server yet." : `${pending} pages haven't reached the server yet.`;
}

export const notesChoiceTitle = (place: string) => `Notes from this account on ${place}`;
export const removeOption = (place: string) => `Remove this account's notes from ${place}`;
export const REMOVE_HINT = 'Best on a shared computer. They stay on your server.';
export const KEEP_OPTION = 'Keep them for offline use';
export const keepHint = (sealedKept: boolean) =>
  sealedKept ? 'Read-only until you sign in again. Encrypted pages are kept encrypted and need your passphrase.' : 'Read-only until you sign in again.';
export const removeFailedText = (place: string) => `Couldn't remove this account's notes from ${place}.`;

export const SIGN_OUT_BUTTONS = {
  cancel: 'Cancel',
  continue: 'Continue',
  anyway: 'Sign out anyway',
  wait: 'Wait and sign out',
  waiting: 'Waiting…',
  signOut: 'Sign out',
  everywhere: 'Sign out everywhere',
};
