// What the interface says about workspace keys and whom to trust with them. Kept in one place so the encryption
// settings and the key synchronisation say the same words.
import { fingerprintDisplay } from '../e2ee-core';

export const UNLOCK_FIRST = 'Unlock encrypted pages first.';
export const NO_CURRENT_KEY = "This device doesn't have the workspace's current key yet.";
export const WAITING_FOR_ACCESS = "You're waiting for a member who has the keys to approve you.";
export const KEYS_KEEP_CHANGING = 'Encryption keys keep changing. Try again.';
export const GRANT_WITHOUT_GRANTER = 'A grant without its granter';

export const UNVERIFIED_TITLE = "A key for this workspace couldn't be verified";
export const UNVERIFIED_BODY = "This device doesn't use it. Pages encrypted with it stay as they were.";
export const UNVERIFIED_STATE = 'Not used';

export function waitingText(name: string | null | undefined): string {
  const shown = name?.trim();
  return `${shown ? shown : 'Someone'} is waiting for access to encrypted pages`;
}

/** `fingerprint` is the one this device computed from the key that would receive the grant. */
export function approvalFingerprintText(fingerprint: string): string {
  return `Key fingerprint ${fingerprintDisplay(fingerprint)}. Check it with them before approving.`;
}

/** Thrown by `ensureEpoch` while the workspace has keys this account was not given yet. */
export class WaitingForAccessError extends Error {
  override readonly name = 'WaitingForAccessError';
  constructor() {
    super(WAITING_FOR_ACCESS);
  }
}
