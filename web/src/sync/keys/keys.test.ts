// The account key flows against an in-memory server, the state table, the passphrase rule, the channel and the
// keyring, the record's fingerprint, and the texts of the unlock form and the recovery file.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { WorkspaceRequestError } from '../../session/errors';
import { fromBase64, keyFingerprint, toBase64 } from '../e2ee-core';
import { accountActions, SET_UP_FIRST, SIGN_IN_FIRST } from './account-actions';
import type { AccountKeyRecord, KeyRecordBody } from './account-record';
import { getMyKey } from './account-record';
import { accountState } from './account-state';
import { DeviceKeyStore, memoryKeyBackend } from './device-key-store';
import { E2eeChannel, readE2eeMessage, type E2eeMessage } from './e2ee-channel';
import { addLockStep } from './lock';
import { passphraseProblem, passphraseStrength } from './passphrase-rule';
import { recoveryFileText } from './recovery-file';
import { UnlockError } from './unlock-error';
import { unlockErrorText } from './unlock-form';
import { WorkspaceKeyring } from './workspace-keyring';

const ITERATIONS = 310_000;
const PASS = 'correct horse battery';

afterEach(() => vi.restoreAllMocks());

/** The server's record of one user, with its conflicts. */
function fakeServer() {
  let record: AccountKeyRecord | null = null;
  const fail = (status: number, code: string) => new WorkspaceRequestError(code, status, code);
  const api = {
    getMyKey: async () => record,
    putMyKey: async (body: KeyRecordBody) => {
      if (body.mode === 'create' && record) throw fail(409, 'KEY_EXISTS');
      if (body.mode !== 'create' && !record) throw fail(404, 'NO_KEY');
      if (body.mode === 'rewrap' && record!.publicKey !== body.publicKey) throw fail(409, 'KEY_MISMATCH');
      const { mode: _mode, ...kept } = body;
      record = { ...kept, fingerprint: await keyFingerprint(body.publicKey) };
      return record;
    },
  };
  return { api, record: () => record };
}

function device(userId = 'alice') {
  const backend = memoryKeyBackend();
  const store = new DeviceKeyStore(backend);
  const channel = new E2eeChannel('test-' + Math.random());
  const heard: E2eeMessage[] = [];
  channel.subscribe((m) => heard.push(m));
  const server = fakeServer();
  const actions = () => accountActions({ userId, record: server.record(), store, channel, iterations: ITERATIONS, api: server.api });
  return { backend, store, channel, heard, server, actions };
}

async function reason(run: () => Promise<unknown>): Promise<string> {
  try {
    await run();
  } catch (error) {
    return error instanceof UnlockError ? error.reason : (error as Error).message;
  }
  return 'no error';
}

describe('the account flows', () => {
  it('sets up, locks, unlocks by passphrase, locks and unlocks by recovery key', async () => {
    const d = device();
    const recoveryText = await d.actions().setup(PASS);
    expect(recoveryText).toMatch(/^ZQRK-/);
    const record = d.server.record()!;
    expect(record.kdf.iterations).toBe(ITERATIONS);
    const entry = await d.store.getAccount('alice');
    expect(entry?.publicKey).toBe(record.publicKey);
    expect(entry?.privateKey.extractable).toBe(false);

    await d.actions().lock();
    expect(d.backend.entries.size).toBe(0);
    await d.actions().unlock({ passphrase: PASS });
    expect((await d.store.getAccount('alice'))?.publicKey).toBe(record.publicKey);
    await d.actions().lock();
    await d.actions().unlock({ recoveryKey: recoveryText.toLowerCase().replace(/-/g, ' ') });
    expect((await d.store.getAccount('alice'))?.publicKey).toBe(record.publicKey);
    expect(d.heard.map((m) => m.type)).toEqual(['unlocked', 'locked', 'unlocked', 'locked', 'unlocked']);
  });

  it('stores nothing for a wrong passphrase, a wrong recovery key or a mistyped one', async () => {
    const d = device();
    const text = await d.actions().setup(PASS);
    await d.actions().lock();
    const other = device();
    const otherText = await other.actions().setup(PASS);
    const typo = text.slice(0, 10) + (text[10] === 'A' ? 'B' : 'A') + text.slice(11);
    expect(await reason(() => d.actions().unlock({ passphrase: PASS + '!' }))).toBe('wrong-passphrase');
    expect(await reason(() => d.actions().unlock({ recoveryKey: otherText }))).toBe('wrong-recovery-key');
    expect(await reason(() => d.actions().unlock({ recoveryKey: typo }))).toBe('bad-recovery-key');
    expect(d.backend.entries.size).toBe(0);
    expect(d.heard.map((m) => m.type)).toEqual(['unlocked', 'locked']);
  });

  it('changes the passphrase and leaves the recovery wrapping byte for byte', async () => {
    const d = device();
    const text = await d.actions().setup(PASS);
    const before = d.server.record()!;
    await d.actions().changePassphrase({ current: { recoveryKey: text }, next: 'a brand new passphrase' });
    const after = d.server.record()!;
    expect(after.wrappedByRecovery).toBe(before.wrappedByRecovery);
    expect(after.publicKey).toBe(before.publicKey);
    expect(after.kdf.salt).not.toBe(before.kdf.salt);
    await d.actions().lock();
    expect(await reason(() => d.actions().unlock({ passphrase: PASS }))).toBe('wrong-passphrase');
    await d.actions().unlock({ passphrase: 'a brand new passphrase' });
  });

  it('makes a new recovery key and leaves the passphrase wrapping and its parameters', async () => {
    const d = device();
    const old = await d.actions().setup(PASS);
    const before = d.server.record()!;
    const fresh = await d.actions().newRecoveryKey({ passphrase: PASS });
    const after = d.server.record()!;
    expect([after.wrappedByPassphrase, after.kdf]).toEqual([before.wrappedByPassphrase, before.kdf]);
    expect(fresh).not.toBe(old);
    expect(await reason(() => d.actions().unlock({ recoveryKey: old }))).toBe('wrong-recovery-key');
    await d.actions().unlock({ recoveryKey: fresh });
  });

  it('resets to a new key pair, dropping the workspace keys of the old one', async () => {
    const d = device();
    await d.actions().setup(PASS);
    const old = d.server.record()!.publicKey;
    await d.store.putWorkspaceKey('alice', 'ws', 1, await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt']));
    await d.actions().reset('another long passphrase');
    const record = d.server.record()!;
    expect(record.publicKey).not.toBe(old);
    expect((await d.store.getAccount('alice'))?.publicKey).toBe(record.publicKey);
    expect(await d.store.workspaceEpochs('alice', 'ws')).toEqual([]);
  });

  it('refuses an 11-character passphrase before any key work', async () => {
    const d = device();
    const spies = (['deriveKey', 'generateKey', 'importKey'] as const).map((name) => vi.spyOn(crypto.subtle, name));
    expect(await reason(() => d.actions().setup('elevenchars'))).toBe('Use at least 12 characters.');
    expect(await reason(() => d.actions().reset('elevenchars'))).toBe('Use at least 12 characters.');
    expect(spies.every((spy) => spy.mock.calls.length === 0)).toBe(true);
    expect(d.server.record()).toBeNull();
  });

  it('asks for a user and a record first', async () => {
    const d = device();
    const anonymous = accountActions({ userId: null, record: null, store: d.store, channel: d.channel, api: d.server.api });
    expect(await reason(() => anonymous.setup(PASS))).toBe(SIGN_IN_FIRST);
    expect(await reason(() => anonymous.lock())).toBe(SIGN_IN_FIRST);
    expect(await reason(() => d.actions().unlock({ passphrase: PASS }))).toBe(SET_UP_FIRST);
    expect(await reason(() => d.actions().newRecoveryKey({ passphrase: PASS }))).toBe(SET_UP_FIRST);
  });

  it('passes the server conflicts through with their codes', async () => {
    const d = device();
    const stale = d.actions();
    await stale.setup(PASS);
    const failure = await stale.setup(PASS).catch((e: unknown) => e);
    expect(unlockErrorText(failure)).toBe('Encryption was set up on another device just now. Unlock with that passphrase instead.');
    const before = d.actions();
    await d.actions().reset('another long passphrase');
    const mismatch = await before.newRecoveryKey({ passphrase: PASS }).catch((e: unknown) => e);
    expect(unlockErrorText(mismatch)).toBe('Your key changed on another device. Reload and try again.');
  });

  describe('on a device that read the record before another device rewrapped it', () => {
    /** `b` shares the server and the account of `a` but keeps the record it read right after setup. */
    async function twoDevices() {
      const a = device();
      const recovery = await a.actions().setup(PASS);
      const stale = a.server.record()!;
      const store = new DeviceKeyStore(memoryKeyBackend());
      const b = accountActions({ userId: 'alice', record: stale, store, channel: a.channel, iterations: ITERATIONS, api: a.server.api });
      return { a, b, store, recovery };
    }
    const NEW = 'a brand new passphrase';

    it('unlocks with the passphrase set there, and no longer with the one it replaced', async () => {
      const { a, b, store } = await twoDevices();
      await a.actions().changePassphrase({ current: { passphrase: PASS }, next: NEW });
      await b.unlock({ passphrase: NEW });
      expect((await store.getAccount('alice'))?.publicKey).toBe(a.server.record()!.publicKey);
      expect(await reason(() => b.unlock({ passphrase: PASS }))).toBe('wrong-passphrase');
    });

    it('unlocks with the recovery key made there, and no longer with the one it replaced', async () => {
      const { a, b, store, recovery } = await twoDevices();
      const fresh = await a.actions().newRecoveryKey({ passphrase: PASS });
      expect(await reason(() => b.unlock({ recoveryKey: recovery }))).toBe('wrong-recovery-key');
      await b.unlock({ recoveryKey: fresh });
      expect(await store.getAccount('alice')).not.toBeNull();
    });

    it('unlocks with the record it read while the server cannot be reached', async () => {
      const { a } = await twoDevices();
      const store = new DeviceKeyStore(memoryKeyBackend());
      const offline = { ...a.server.api, getMyKey: async () => Promise.reject(new WorkspaceRequestError('offline', 0, 'NETWORK')) };
      const b = accountActions({ userId: 'alice', record: a.server.record(), store, channel: a.channel, iterations: ITERATIONS, api: offline });
      await b.unlock({ passphrase: PASS });
      expect(await store.getAccount('alice')).not.toBeNull();
    });

    it('keeps the recovery key made there when it changes the passphrase', async () => {
      const { a, b } = await twoDevices();
      const fresh = await a.actions().newRecoveryKey({ passphrase: PASS });
      await b.changePassphrase({ current: { passphrase: PASS }, next: NEW });
      await a.actions().unlock({ recoveryKey: fresh });
      await a.actions().unlock({ passphrase: NEW });
    });

    it('keeps the passphrase set there when it makes a new recovery key', async () => {
      const { a, b, recovery } = await twoDevices();
      await a.actions().changePassphrase({ current: { passphrase: PASS }, next: NEW });
      const fresh = await b.newRecoveryKey({ recoveryKey: recovery });
      await a.actions().unlock({ passphrase: NEW });
      await a.actions().unlock({ recoveryKey: fresh });
    });
  });

  it('flushes before the keys go and drops plain copies after every tab was told', async () => {
    const d = device();
    await d.actions().setup(PASS);
    const seen: string[] = [];
    const stop = addLockStep({
      flush: async () => void seen.push(`flush with ${d.backend.entries.size} entries`),
      drop: async () => void seen.push(`drop after ${d.heard.at(-1)?.type}`),
    });
    await d.actions().lock();
    stop();
    expect(seen).toEqual(['flush with 1 entries', 'drop after locked']);
  });
});

describe('the account state', () => {
  const record = { publicKey: 'PUB', kdf: {} as never, wrappedByPassphrase: '', wrappedByRecovery: '', fingerprint: '' };
  const entry = (publicKey: string) => ({ privateKey: {} as CryptoKey, publicKey });
  const cases: [string, Parameters<typeof accountState>[0], Parameters<typeof accountState>[1], string][] = [
    ['the record being read', { status: 'pending' }, { status: 'success', data: null }, 'loading'],
    ['the device entry being read', { status: 'success', data: record }, { status: 'pending' }, 'loading'],
    ['a failed record query', { status: 'error' }, { status: 'success', data: null }, 'error'],
    ['no record', { status: 'success', data: null }, { status: 'success', data: entry('PUB') }, 'not-set-up'],
    ['a record and no device entry', { status: 'success', data: record }, { status: 'success', data: null }, 'locked'],
    ['a device entry of another key', { status: 'success', data: record }, { status: 'success', data: entry('OLD') }, 'locked'],
    ['a device entry of this key', { status: 'success', data: record }, { status: 'success', data: entry('PUB') }, 'unlocked'],
  ];
  it.each(cases)('%s', (_name, r, e, expected) => {
    expect(accountState(r, e)).toBe(expected);
  });
});

describe('the passphrase rule', () => {
  const cases: [string, number][] = [
    ['elevenchars', 0],
    ['twelve chars', 1],
    ['alllowercase', 1],
    ['sixteencharacter', 2],
    ['Twelve char1', 2],
    ['Fourteen char1', 3],
    ['twentycharacterslong', 3],
    ['one two three four', 3],
    ['one two three four five', 4],
    ['a b c d e f g h', 2],
    ['twentyfourcharacterlong!', 4],
    ['Correct Horse Battery 9', 4],
  ];
  it.each(cases)('rates "%s" %i', (passphrase, strength) => {
    expect(passphraseStrength(passphrase)).toBe(strength);
  });

  it('counts characters, not code units', () => {
    expect(passphraseProblem('😀'.repeat(11))).toBe('Use at least 12 characters.');
    expect(passphraseProblem('😀'.repeat(12))).toBeNull();
  });
});

describe('the channel and the keyring', () => {
  it('reaches this tab and the others, and ignores anything that is not a message', async () => {
    const name = 'test-' + Math.random();
    const [mine, theirs] = [new E2eeChannel(name), new E2eeChannel(name)];
    const [here, there]: E2eeMessage[][] = [[], []];
    mine.subscribe((m) => here.push(m));
    theirs.subscribe((m) => there.push(m));
    mine.post({ type: 'unlocked', accountId: 'a' });
    mine.post({ type: 'removed', accountId: 'a' } as never);
    new BroadcastChannel(name).postMessage({ type: 'locked' });
    await vi.waitFor(() => expect(there).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(here).toEqual([{ type: 'unlocked', accountId: 'a' }]);
    expect(there).toEqual([{ type: 'unlocked', accountId: 'a' }]);
    mine.close();
    theirs.close();
  });

  it.each([
    [{ type: 'keys-updated', accountId: 'a', workspaceId: 'w' }, true],
    [{ type: 'keys-updated', accountId: 'a' }, false],
    [{ type: 'locked', accountId: 1 }, false],
    ['locked', false],
  ])('reads %j as a message: %s', (data, ok) => {
    expect(readE2eeMessage(data) !== null).toBe(ok);
  });

  it('gives the newest epoch, turns messages of its account into events, and answers null when storage fails', async () => {
    const d = device();
    const keyring = new WorkspaceKeyring(d.store, d.channel, 'alice', 'ws');
    expect(await keyring.current()).toBeNull();
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt']);
    for (const epoch of [2, 10, 9]) await d.store.putWorkspaceKey('alice', 'ws', epoch, key);
    expect((await keyring.current())?.epoch).toBe(10);
    expect(await keyring.forEpoch(9)).toBe(key);
    expect(await keyring.forEpoch(3)).toBeNull();

    const events: string[] = [];
    keyring.subscribe((e) => events.push(e));
    for (const message of [
      { type: 'keys-updated', accountId: 'alice', workspaceId: 'ws' },
      { type: 'keys-updated', accountId: 'alice', workspaceId: 'other' },
      { type: 'locked', accountId: 'bob' },
      { type: 'locked', accountId: 'alice' },
      { type: 'unlocked', accountId: 'alice' },
    ] as E2eeMessage[]) d.channel.post(message);
    expect(events).toEqual(['updated', 'locked', 'updated']);

    vi.spyOn(d.backend, 'keys').mockRejectedValue(new Error('disk gone'));
    vi.spyOn(d.backend, 'get').mockRejectedValue(new Error('disk gone'));
    expect(await keyring.current()).toBeNull();
    expect(await keyring.forEpoch(9)).toBeNull();
  });
});

describe('the server record', () => {
  it('replaces the fingerprint the server lists with the one of the public key', async () => {
    const pair = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits'])) as CryptoKeyPair;
    const publicKey = toBase64(new Uint8Array(await crypto.subtle.exportKey('spki', pair.publicKey)));
    const listed = { publicKey, kdf: {}, wrappedByPassphrase: 'AA==', wrappedByRecovery: 'AA==', fingerprint: 'f'.repeat(40) };
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(JSON.stringify(listed), { status: 200 }));
    const record = await getMyKey();
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', fromBase64(publicKey) as Uint8Array<ArrayBuffer>));
    expect(record?.fingerprint).toBe(Array.from(digest.subarray(0, 20), (b) => b.toString(16).padStart(2, '0')).join(''));
  });

  it('reads NO_KEY as no record and passes other failures on', async () => {
    const answer = (status: number, code: string) => new Response(JSON.stringify({ error: { code, message: code } }), { status });
    vi.spyOn(globalThis, 'fetch').mockResolvedValueOnce(answer(404, 'NO_KEY')).mockResolvedValueOnce(answer(401, 'UNAUTHORIZED'));
    expect(await getMyKey()).toBeNull();
    await expect(getMyKey()).rejects.toMatchObject({ status: 401 });
  });
});

describe('texts', () => {
  it.each([
    ['an unlock error', new UnlockError('wrong-passphrase'), 'That passphrase is wrong.'],
    ['a request never sent', new WorkspaceRequestError('fetch failed', 0), "Can't reach the server. Check your connection and try again."],
    ['another server error', new WorkspaceRequestError('Too many requests', 429, 'RATE_LIMITED'), 'Too many requests'],
    ['an error without a message', new Error(''), 'Something went wrong. Try again.'],
    ['a thrown string', 'boom', 'Something went wrong. Try again.'],
  ])('the unlock form shows %s as its text', (_name, error, text) => {
    expect(unlockErrorText(error)).toBe(text);
  });

  it('writes the recovery file with and without the e-mail', () => {
    const made = new Date(Date.UTC(2026, 0, 5, 23, 59));
    const tail = ['', 'This key opens your encrypted pages if you forget your encryption passphrase.', 'Keep it somewhere safe and private. Anyone with it and your account can read your encrypted pages.', 'Norvane cannot recover it for you.'];
    expect(recoveryFileText('ZQRK-1', made, 'a@example.test').split('\n')).toEqual(['Norvane recovery key', '', 'ZQRK-1', '', 'Account: a@example.test', 'Made: 2026-01-05', ...tail]);
    expect(recoveryFileText('ZQRK-1', made).split('\n')).toEqual(['Norvane recovery key', '', 'ZQRK-1', '', 'Made: 2026-01-05', ...tail]);
  });
});
