// The device key store's behaviour as plain checks, run on the in-memory stand-in in Vitest and on IndexedDB in
// Chromium. Each check gets a fresh store and throws with what differed.
import { DeviceKeyStore } from '../device-key-store';

const ECDH = { name: 'ECDH', namedCurve: 'P-256' };
const aes = (extractable: boolean) => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, extractable, ['encrypt', 'decrypt']) as Promise<CryptoKey>;
const pair = (extractable: boolean) => crypto.subtle.generateKey(ECDH, extractable, ['deriveBits']) as Promise<CryptoKeyPair>;

function same(actual: unknown, expected: unknown, what: string): void {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) throw new Error(`${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
}

async function refused(run: () => Promise<unknown>, message: string): Promise<void> {
  try {
    await run();
  } catch (error) {
    same((error as Error).message, message, 'refusal');
    return;
  }
  throw new Error(`expected the refusal "${message}"`);
}

export type StoreCase = [name: string, run: (store: DeviceKeyStore) => Promise<void>];

export const DEVICE_STORE_CASES: StoreCase[] = [
  ['keeps the account entry and gives it back usable', async (store) => {
    const keys = await pair(false);
    await store.putAccount('acct', { privateKey: keys.privateKey, publicKey: 'PUB' });
    const entry = await store.getAccount('acct');
    same([entry?.publicKey, entry?.privateKey.extractable, entry?.privateKey.type], ['PUB', false, 'private'], 'entry');
    const secret = await crypto.subtle.deriveBits({ name: 'ECDH', public: keys.publicKey }, entry!.privateKey, 256);
    same(secret.byteLength, 32, 'derived');
    same(await store.getAccount('other'), null, 'another account');
  }],
  ['refuses an extractable private key or workspace key', async (store) => {
    await refused(async () => store.putAccount('acct', { privateKey: (await pair(true)).privateKey, publicKey: 'PUB' }), 'Only non-extractable keys may be kept on the device');
    await refused(async () => store.putWorkspaceKey('acct', 'ws', 1, await aes(true)), 'Only non-extractable keys may be kept on the device');
    same(await store.getAccount('acct'), null, 'nothing kept');
  }],
  ['refuses epoch 0 and 1.5', async (store) => {
    const key = await aes(false);
    await refused(() => store.putWorkspaceKey('acct', 'ws', 0, key), 'Bad epoch');
    await refused(() => store.putWorkspaceKey('acct', 'ws', 1.5, key), 'Bad epoch');
    await refused(() => store.getWorkspaceKey('acct', 'ws', 0), 'Bad epoch');
    same(await store.workspaceEpochs('acct', 'ws'), [], 'epochs');
  }],
  ['lists epochs 2, 9 and 10 in ascending order', async (store) => {
    for (const epoch of [10, 2, 9]) await store.putWorkspaceKey('acct', 'ws', epoch, await aes(false));
    same(await store.workspaceEpochs('acct', 'ws'), [2, 9, 10], 'epochs');
    same((await store.getWorkspaceKey('acct', 'ws', 9))?.algorithm.name, 'AES-GCM', 'key of epoch 9');
    same(await store.getWorkspaceKey('acct', 'ws', 3), null, 'epoch 3');
  }],
  ['keeps ids with "/" and "%" apart', async (store) => {
    const key = await aes(false);
    await store.putWorkspaceKey('a/b', 'w/x', 1, key);
    await store.putWorkspaceKey('a', 'b/ws/w', 2, key);
    await store.putWorkspaceKey('a%2Fb', 'w%2Fx', 3, key);
    await store.putWorkspaceKey('a/b', 'w', 4, key);
    same(await store.workspaceEpochs('a/b', 'w/x'), [1], 'a/b w/x');
    same(await store.workspaceEpochs('a', 'b/ws/w'), [2], 'a b/ws/w');
    same(await store.workspaceEpochs('a%2Fb', 'w%2Fx'), [3], 'a%2Fb w%2Fx');
    same(await store.workspaceEpochs('a/b', 'w'), [4], 'a/b w');
    same(await store.workspaceEpochs('a', 'b'), [], 'a b');
  }],
  ['clears one account and leaves the others alone', async (store) => {
    const key = await aes(false);
    const keys = await pair(false);
    for (const account of ['acct', 'acct2', 'ac', 'acct/x']) {
      await store.putAccount(account, { privateKey: keys.privateKey, publicKey: account });
      await store.putWorkspaceKey(account, 'ws', 1, key);
    }
    await store.clearAccount('acct');
    same(await store.getAccount('acct'), null, 'cleared entry');
    same(await store.workspaceEpochs('acct', 'ws'), [], 'cleared keys');
    for (const account of ['acct2', 'ac', 'acct/x']) {
      same((await store.getAccount(account))?.publicKey, account, `${account} entry`);
      same(await store.workspaceEpochs(account, 'ws'), [1], `${account} keys`);
    }
  }],
];

export async function runDeviceStoreCases(fresh: () => Promise<DeviceKeyStore>): Promise<string[]> {
  const failures: string[] = [];
  for (const [name, run] of DEVICE_STORE_CASES) {
    try {
      await run(await fresh());
    } catch (error) {
      failures.push(`${name}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  return failures;
}
