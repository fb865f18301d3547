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

/** `fingerprint` as above, for someone who cannot approve. */
export function approverFingerprintText(fingerprint: string): string {
  return `Key fingerprint ${fingerprintDisplay(fingerprint)}. An owner or admin who has the keys approves.`;
}

export const WAITING_HEADING = 'Waiting for access to encrypted pages';
export const APPROVE = 'Approve';
export const APPROVE_FAILED = "Couldn't approve. Try again.";
export const approvedText = (name: string | null | undefined) => `${name?.trim() || 'They'} can now open encrypted pages`;

export const HAS_THE_KEYS = 'Has the keys';
export const keyFingerprintTitle = (fingerprint: string) => `Key fingerprint ${fingerprintDisplay(fingerprint)}`;

/** The warning before the only keyholder leaves or is removed from a workspace with encrypted pages. */
export function onlyKeyholderWarning(encryptedPages: number): string {
  const pages = encryptedPages === 1 ? '1 encrypted page' : `${encryptedPages} encrypted pages`;
  return `${pages} will become unreadable for everyone. Approve someone in Members first so they keep the keys.`;
}

export const sharedByText = (name: string | null | undefined) => `Encrypted pages shared with you by ${name?.trim() || 'a member'}`;
export const SHARED_BY_NOTE = "Their key's fingerprint. Compare it with the one in their Settings > Encryption.";

/** Thrown by `ensureEpoch` while the workspace has keys this account was not given yet. */
export class WaitingForAccessError extends Error {
  override readonly name = 'WaitingForAccessError';
  constructor() {
    super(WAITING_FOR_ACCESS);
  }
}
