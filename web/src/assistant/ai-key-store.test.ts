import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakePlatform, fakeTokenStore } from '../session/testing/fakes';
import { current } from '../session/testing/platform-mock';
import { defaultSecretStore, sealedSecretStore, type SealedSecret, type SecretRecords } from './ai-key-store';

vi.mock('../platform/load', () => import('../session/testing/platform-mock'));

/** Records kept as IndexedDB keeps them: a structured clone of what was put. */
function memoryRecords() {
  const held: { record: unknown } = { record: undefined };
  const records: SecretRecords = {
    get: async () => held.record,
    put: async (record) => void (held.record = record),
    delete: async () => void (held.record = undefined),
  };
  return { records, held };
}

const KEY = 'sk-live-0123456789abcdef';

describe('the sealed browser store', () => {
  it('gives back what was stored, and nothing once cleared', async () => {
    const { records } = memoryRecords();
    const store = sealedSecretStore(records);
    expect(await store.get()).toBeNull();
    await store.set(KEY);
    expect(await store.get()).toBe(KEY);
    await store.clear();
    expect(await store.get()).toBeNull();
  });

  it('keeps only ciphertext and a key the page cannot export, fresh for every write', async () => {
    const { records, held } = memoryRecords();
    const store = sealedSecretStore(records);
    await store.set(KEY);
    const first = held.record as SealedSecret;
    expect(Buffer.from(first.data).toString('latin1')).not.toContain(KEY);
    expect(JSON.stringify(first)).not.toContain(KEY);
    expect(first.key.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('raw', first.key)).rejects.toThrow();
    await store.set(KEY);
    const second = held.record as SealedSecret;
    expect(second.key).not.toBe(first.key);
    expect(Buffer.from(second.iv).equals(Buffer.from(first.iv))).toBe(false);
  });

  it('reads a record it cannot open as no key', async () => {
    const { records, held } = memoryRecords();
    const store = sealedSecretStore(records);
    await store.set(KEY);
    const sealed = held.record as SealedSecret;
    const flipped = new Uint8Array(sealed.data.slice(0));
    flipped[0] ^= 1;
    for (const record of [{ ...sealed, data: flipped.buffer }, { ...sealed, iv: 'nope' }, 'sk-plain', null]) {
      held.record = record;
      expect(await store.get()).toBeNull();
    }
  });
});

describe('the key store in use', () => {
  afterEach(() => (current.platform = null));

  it("is the host's credential store where the host keeps the key", async () => {
    const platform = fakePlatform(fakeTokenStore());
    const hostKeys = fakeTokenStore('from-the-host');
    platform.aiKeyStore = hostKeys;
    current.platform = platform;
    expect(defaultSecretStore()).toBe(hostKeys);
  });

  it('is the sealed browser store in a plain browser and in a host without one', () => {
    for (const platform of [null, fakePlatform(fakeTokenStore())]) {
      current.platform = platform;
      const store = defaultSecretStore();
      expect(store).not.toBe(platform?.tokenStore);
      expect(Object.keys(store).sort()).toEqual(['clear', 'get', 'set']);
    }
  });
});
