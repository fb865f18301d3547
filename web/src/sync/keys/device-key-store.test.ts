import { describe, expect, it } from 'vitest';
import { DeviceKeyStore, memoryKeyBackend } from './device-key-store';
import { DEVICE_STORE_CASES } from './testing/device-store-cases';

describe('the device key store on its in-memory stand-in', () => {
  it.each(DEVICE_STORE_CASES)('%s', async (_name, run) => {
    await run(new DeviceKeyStore(memoryKeyBackend()));
  });

  it('ignores keys under the workspace prefix that are not epochs', async () => {
    const backend = memoryKeyBackend();
    const store = new DeviceKeyStore(backend);
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt']);
    await store.putWorkspaceKey('a', 'w', 5, key);
    for (const stray of ['a/ws/w/05', 'a/ws/w/x', 'a/ws/w/-1', 'a/ws/w/']) backend.entries.set(stray, key);
    expect(await store.workspaceEpochs('a', 'w')).toEqual([5]);
  });
});
