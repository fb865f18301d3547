// The account key flows: setup, unlock, change of passphrase, new recovery key, reset and lock. Each checks what
// it can before any key work, and stores nothing until the server has taken the new record.
import { newKdfParams } from '../e2ee-core';
import { getMyKey, putMyKey, type AccountKeyRecord } from './account-record';
import type { DeviceKeyStore } from './device-key-store';
import type { E2eeChannel } from './e2ee-channel';
import { checkNewPassphrase, makeKeySet, unwrapWithSecret, wrapWithNewRecoveryKey, wrapWithPassphrase, type UnlockSecret } from './key-set';
import { lockAccount } from './lock';

export const SIGN_IN_FIRST = 'Sign in first.';
export const SET_UP_FIRST = 'Set up encryption first.';

export interface AccountActionDeps {
  userId: string | null;
  record: AccountKeyRecord | null;
  store: DeviceKeyStore;
  channel: E2eeChannel;
  /** PBKDF2 iterations of new parameters; 600,000 unless told. */
  iterations?: number;
  api?: { getMyKey: typeof getMyKey; putMyKey: typeof putMyKey };
}

export interface AccountActions {
  setup(passphrase: string): Promise<string>;
  unlock(secret: UnlockSecret): Promise<void>;
  changePassphrase(change: { current: UnlockSecret; next: string }): Promise<void>;
  newRecoveryKey(secret: UnlockSecret): Promise<string>;
  reset(passphrase: string): Promise<string>;
  lock(): Promise<void>;
}

export function accountActions(deps: AccountActionDeps): AccountActions {
  const api = deps.api ?? { getMyKey, putMyKey };
  const user = () => {
    if (!deps.userId) throw new Error(SIGN_IN_FIRST);
    return deps.userId;
  };
  const withRecord = () => {
    const userId = user();
    if (!deps.record) throw new Error(SET_UP_FIRST);
    return { userId, record: deps.record };
  };
  /**
   * The server's record when it still names the same key pair, else the one read before. Another device may have
   * rewrapped the key since: a rewrap must keep that device's other wrapping, and an unlock must take the new
   * wrappings (the replaced secret no longer opens anything).
   */
  async function current(record: AccountKeyRecord): Promise<AccountKeyRecord> {
    const fresh = await api.getMyKey();
    return fresh && fresh.publicKey === record.publicKey ? fresh : record;
  }
  async function keep(userId: string, privateKey: CryptoKey, publicKey: string): Promise<void> {
    await deps.store.putAccount(userId, { privateKey, publicKey });
    deps.channel.post({ type: 'unlocked', accountId: userId });
  }

  return {
    async setup(passphrase) {
      const userId = user();
      const set = await makeKeySet(userId, passphrase, 'create', deps.iterations);
      await api.putMyKey(set.body);
      await keep(userId, set.devicePrivate, set.body.publicKey);
      return set.recoveryText;
    },

    async unlock(secret) {
      const { userId, record: read } = withRecord();
      // Offline, the record read before still opens the key.
      const record = await current(read).catch(() => read);
      await keep(userId, await unwrapWithSecret(record, userId, secret), record.publicKey);
    },

    async changePassphrase({ current: secret, next }) {
      const { userId, record: read } = withRecord();
      checkNewPassphrase(next);
      const record = await current(read);
      const privateKey = await unwrapWithSecret(record, userId, secret, true);
      const kdf = newKdfParams(deps.iterations);
      const wrappedByPassphrase = await wrapWithPassphrase(userId, record.publicKey, privateKey, next, kdf);
      await api.putMyKey({ mode: 'rewrap', publicKey: record.publicKey, kdf, wrappedByPassphrase, wrappedByRecovery: record.wrappedByRecovery });
    },

    async newRecoveryKey(secret) {
      const { userId, record: read } = withRecord();
      const record = await current(read);
      const privateKey = await unwrapWithSecret(record, userId, secret, true);
      const recovery = await wrapWithNewRecoveryKey(userId, record.publicKey, privateKey);
      await api.putMyKey({ mode: 'rewrap', publicKey: record.publicKey, kdf: record.kdf, wrappedByPassphrase: record.wrappedByPassphrase, wrappedByRecovery: recovery.wrapped });
      return recovery.text;
    },

    async reset(passphrase) {
      const userId = user();
      const set = await makeKeySet(userId, passphrase, 'reset', deps.iterations);
      await api.putMyKey(set.body);
      await lockAccount(userId, deps.store, deps.channel);
      await keep(userId, set.devicePrivate, set.body.publicKey);
      return set.recoveryText;
    },

    async lock() {
      await lockAccount(user(), deps.store, deps.channel);
    },
  };
}
