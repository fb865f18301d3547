// Why a secret did not unlock the account, in the words the unlock form shows.

export type UnlockReason = 'bad-recovery-key' | 'wrong-passphrase' | 'wrong-recovery-key';

export const UNLOCK_TEXTS: Record<UnlockReason, string> = {
  'bad-recovery-key': "That isn't a recovery key. Check for a typo: it starts with ZQRK.",
  'wrong-passphrase': 'That passphrase is wrong.',
  'wrong-recovery-key': "That recovery key doesn't match this account.",
};

export class UnlockError extends Error {
  override readonly name = 'UnlockError';
  readonly reason: UnlockReason;

  constructor(reason: UnlockReason) {
    super(UNLOCK_TEXTS[reason]);
    this.reason = reason;
  }
}
