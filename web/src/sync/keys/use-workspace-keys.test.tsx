// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../session/use-session';
import { ECDH, exportPublicKey, keyFingerprint, sealGrant, toBase64 } from '../e2ee-core';
import type { SyncConnection } from '../sync-connection';
import { DeviceKeyStore, memoryKeyBackend } from './device-key-store';
import { E2eeChannel, type E2eeMessage } from './e2ee-channel';
import { UNLOCK_FIRST } from './trust-texts';
import { e2eeRecordKey } from './use-e2ee-account';
import { useWorkspaceKeys, workspaceKeysKey, type WorkspaceKeys, type WorkspaceKeysOptions } from './use-workspace-keys';
import type { WorkspaceE2eeCalls, WorkspaceE2eeView } from './workspace-e2ee-calls';

const root = reactRootPerTest();
const WS = 'w1';
const ME = 'u-me';

async function pair() {
  const keys = (await crypto.subtle.generateKey(ECDH, false, ['deriveBits'])) as CryptoKeyPair;
  return { privateKey: keys.privateKey, publicKey: await exportPublicKey(keys.publicKey) };
}

const emptyView = (): WorkspaceE2eeView => ({
  currentEpoch: 0, keyholders: [], keyholderKeys: [], waiting: [], rotationNeeded: false, grants: [], epochs: [], admissions: [], anchor: null, unsealing: [],
});

/** Epoch 1 of the workspace, granted to me by its owner. */
async function grantedByOwner() {
  const me = await pair();
  const owner = await pair();
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt']);
  const place = { workspaceId: WS, epoch: 1, recipientId: ME, recipientPublic: me.publicKey, granterId: 'u-owner', granterPublic: owner.publicKey };
  const { grant, ephemeralPublic } = await sealGrant(place, owner.privateKey, key);
  const view: WorkspaceE2eeView = {
    ...emptyView(),
    currentEpoch: 1,
    keyholders: ['u-owner', ME],
    grants: [{ epoch: 1, wrappedKey: toBase64(grant), ephemeralPublic, grantedBy: 'u-owner', granterPublicKey: owner.publicKey }],
  };
  return { me, owner, view };
}

/** A server of one view: grants given as they are, the anchor stored once. */
function fakeCalls(view: WorkspaceE2eeView) {
  const log: string[] = [];
  const calls: WorkspaceE2eeCalls = {
    getWorkspaceE2ee: vi.fn(async () => {
      log.push('get');
      return structuredClone(view);
    }),
    startEpoch: vi.fn(async () => void log.push('epoch')),
    addGrants: vi.fn(async () => (log.push('grants'), { added: 0 })),
    putAnchor: vi.fn(async (record: string) => {
      log.push('anchor');
      view.anchor = record;
    }),
  };
  return { calls, log };
}

function fakeConnection() {
  const listeners = new Map<string, Set<(payload: string) => void>>();
  const connection = {
    onDocMessage(name: string, listener: (payload: string) => void) {
      const set = listeners.get(name) ?? new Set();
      listeners.set(name, set);
      set.add(listener);
      return () => set.delete(listener);
    },
  } as unknown as SyncConnection;
  const send = (name: string, payload: string) => act(async () => listeners.get(name)?.forEach((listener) => listener(payload)));
  return { connection, send };
}

interface Mounted {
  keys: () => WorkspaceKeys;
  client: QueryClient;
  channel: E2eeChannel;
  heard: E2eeMessage[];
}

async function mount(options: Partial<WorkspaceKeysOptions> & { calls: WorkspaceE2eeCalls; store: DeviceKeyStore; publicKey?: string }): Promise<Mounted> {
  const client = new QueryClient();
  client.setQueryData(e2eeRecordKey(ME), options.publicKey ? { publicKey: options.publicKey } : null);
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '1', hasUsers: true, signup: 'open', features: { e2ee: true } });
  client.setQueryData(SESSION_KEY, { session: { id: 's' }, user: { id: ME, name: 'Me', email: 'me@example.test' } });
  const channel = new E2eeChannel('test-' + Math.random());
  const heard: E2eeMessage[] = [];
  channel.subscribe((message) => heard.push(message));
  let latest: WorkspaceKeys | null = null;
  function Probe() {
    latest = useWorkspaceKeys({ workspaceId: WS, synced: true, readOnly: false, connection: null, channel, listMembers: async () => [{ userId: ME, name: 'Me', email: '', role: 'owner' }], ...options });
    return null;
  }
  await act(async () =>
    root.render(
      <QueryClientProvider client={client}>
        <Probe />
      </QueryClientProvider>,
    ),
  );
  return { keys: () => latest!, client, channel, heard };
}

let opened: E2eeChannel[] = [];
afterEach(() => {
  opened.forEach((channel) => channel.close());
  opened = [];
});

/** Mounted on a device unlocked as `me`, once it took the key the view grants. */
async function mountUnlockedWithKey(me: { privateKey: CryptoKey; publicKey: string }, view: WorkspaceE2eeView) {
  const { calls, log } = fakeCalls(view);
  const store = new DeviceKeyStore(memoryKeyBackend());
  await store.putAccount(ME, me);
  const m = await mount({ calls, store, publicKey: me.publicKey });
  opened.push(m.channel);
  await vi.waitFor(() => expect(m.keys().trust).not.toBeNull());
  expect(await store.workspaceEpochs(ME, WS)).toEqual([1]);
  return { m, store, log };
}

describe('useWorkspaceKeys', () => {
  it('only reads the view while locked, under the locked key', async () => {
    const { calls, log } = fakeCalls(emptyView());
    const store = new DeviceKeyStore(memoryKeyBackend());
    const m = await mount({ calls, store });
    opened.push(m.channel);
    await vi.waitFor(() => expect(m.keys().view).not.toBeNull());
    expect(m.keys()).toMatchObject({ available: true, unlocked: false, isKeyholder: false, canApprove: false, trust: null });
    expect(log).toEqual(['get']);
    expect(m.client.getQueryState(workspaceKeysKey(WS, ME, false))?.status).toBe('success');
    await expect(m.keys().approve([])).rejects.toThrow(UNLOCK_FIRST);
    await expect(m.keys().ensureEpoch()).rejects.toThrow(UNLOCK_FIRST);
  });

  it('counts an entry of an older key pair as locked', async () => {
    const me = await pair();
    const { calls, log } = fakeCalls(emptyView());
    const store = new DeviceKeyStore(memoryKeyBackend());
    await store.putAccount(ME, me);
    const m = await mount({ calls, store, publicKey: (await pair()).publicKey });
    opened.push(m.channel);
    await vi.waitFor(() => expect(m.keys().view).not.toBeNull());
    expect(m.keys().unlocked).toBe(false);
    expect(log).toEqual(['get']);
    expect(m.heard).toEqual([]);
  });

  it('stays off where encryption is not available', async () => {
    const { calls, log } = fakeCalls(emptyView());
    const m = await mount({ calls, store: new DeviceKeyStore(memoryKeyBackend()), synced: false });
    opened.push(m.channel);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(m.keys().available).toBe(false);
    expect(log).toEqual([]);
  });

  it('takes a granted key when unlocked, tells the other tabs, and lists fingerprints it computed', async () => {
    const { me, owner, view } = await grantedByOwner();
    const waiter = await pair();
    view.keyholderKeys = [{ id: 'u-owner', publicKey: owner.publicKey, fingerprint: 'f'.repeat(40) }];
    view.waiting = [{ id: 'u-w', publicKey: waiter.publicKey, name: 'Wes', fingerprint: '0'.repeat(40) }];
    const { m, log } = await mountUnlockedWithKey(me, view);
    expect(log).toEqual(['get', 'anchor']);
    expect(m.heard).toContainEqual({ type: 'keys-updated', accountId: ME, workspaceId: WS });
    expect(m.keys()).toMatchObject({ unlocked: true, isKeyholder: true, canApprove: true, trust: { sharedBy: { userId: 'u-owner' }, unverified: [] } });
    expect(m.keys().waiting[0].fingerprint).toBe(await keyFingerprint(waiter.publicKey));
    expect(m.keys().keyholderKeys[0].fingerprint).toBe(await keyFingerprint(owner.publicKey));
    expect(m.client.getQueryState(workspaceKeysKey(WS, ME, true))?.status).toBe('success');
  });

  it('takes the granted key again after a lock and an unlock, rather than serving what it read before the lock', async () => {
    const { me, view } = await grantedByOwner();
    const { m, store } = await mountUnlockedWithKey(me, view);

    await act(async () => {
      await store.clearAccount(ME);
      m.channel.post({ type: 'locked', accountId: ME });
    });
    await vi.waitFor(() => expect(m.keys().unlocked).toBe(false));
    await act(async () => {
      await store.putAccount(ME, me);
      m.channel.post({ type: 'unlocked', accountId: ME });
    });
    await vi.waitFor(() => expect(m.keys().unlocked).toBe(true));
    await vi.waitFor(async () => expect(await store.workspaceEpochs(ME, WS)).toEqual([1]));
  });

  it('refetches on the index document\'s key announcement and on the channel, and not otherwise', async () => {
    const { calls } = fakeCalls(emptyView());
    const { connection, send } = fakeConnection();
    const m = await mount({ calls, store: new DeviceKeyStore(memoryKeyBackend()), connection });
    opened.push(m.channel);
    await vi.waitFor(() => expect(calls.getWorkspaceE2ee).toHaveBeenCalledTimes(1));
    const steps: [string, () => Promise<unknown>, number][] = [
      ['another message', () => send(`ws:${WS}:index`, JSON.stringify({ type: 'presence' })), 1],
      ['not JSON', () => send(`ws:${WS}:index`, 'e2ee'), 1],
      ['another document', () => send(`ws:${WS}:page:p`, JSON.stringify({ type: 'e2ee' })), 1],
      ['the announcement', () => send(`ws:${WS}:index`, JSON.stringify({ type: 'e2ee' })), 2],
      ['keys of this workspace', () => act(async () => m.channel.post({ type: 'keys-updated', accountId: ME, workspaceId: WS })), 2],
      ['another account unlocked', () => act(async () => m.channel.post({ type: 'unlocked', accountId: 'u-other' })), 2],
      ['keys of another workspace', () => act(async () => m.channel.post({ type: 'keys-updated', accountId: ME, workspaceId: 'w2' })), 3],
    ];
    for (const [name, step, calledTimes] of steps) {
      await step();
      await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
      expect(calls.getWorkspaceE2ee, name).toHaveBeenCalledTimes(calledTimes);
    }
  });
});
