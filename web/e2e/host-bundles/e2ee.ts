// The encryption core and the account keys as one script for the real host's page (WebKitGTK): the host tests
// bundle this file and evaluate it there, then call `window.e2eeProbe`. Never part of the application builds.
import * as core from '../../src/sync/e2ee-core';
import { runGoldenChecks, type E2eeVectors } from '../../src/sync/e2ee-core/testing/golden-checks';
import { accountActions } from '../../src/sync/keys/account-actions';
import type { AccountKeyRecord, KeyRecordBody } from '../../src/sync/keys/account-record';
import { DeviceKeyStore, indexedDbKeyBackend } from '../../src/sync/keys/device-key-store';
import { E2eeChannel } from '../../src/sync/keys/e2ee-channel';
import { runDeviceStoreCases } from '../../src/sync/keys/testing/device-store-cases';
import { runE2eeBench } from '../../../bench/e2ee/page';
import { runWorkspaceKeysBench } from '../../../bench/workspace-keys/page';
import { memoryKeyBackend } from '../../src/sync/keys/device-key-store';
import { workspaceE2eeCalls } from '../../src/sync/keys/workspace-e2ee-calls';
import { tokenFetch } from '../../src/sync/keys/testing/token-fetch';
import { approveMembers, ensureEpoch, syncWorkspaceKeys, type KeyContext } from '../../src/sync/keys/workspace-keys';

const backend = indexedDbKeyBackend();
const store = new DeviceKeyStore(backend);

/** The record calls on a given server and token, since this script has no platform door of its own. */
function api(server: string, token: string) {
  const call = async (init?: RequestInit): Promise<AccountKeyRecord | null> => {
    const res = await fetch(server + '/api/v1/e2ee/me', { ...init, credentials: 'omit', headers: { 'content-type': 'application/json', authorization: 'Bearer ' + token } });
    if (res.status === 404) return null;
    if (!res.ok) throw new Error('status ' + res.status);
    return res.json();
  };
  return { getMyKey: () => call(), putMyKey: async (body: KeyRecordBody) => (await call({ method: 'PUT', body: JSON.stringify(body) }))! };
}

const probe = {
  bench: runE2eeBench,
  keysBench: runWorkspaceKeysBench,

  golden: (vectors: E2eeVectors) => runGoldenChecks(vectors),

  async deviceStoreCases(): Promise<string[]> {
    const failures = await runDeviceStoreCases(async () => {
      await backend.deleteRange('', '\uffff');
      return store;
    });
    await backend.deleteRange('', '\uffff');
    return failures;
  },

  async setup(server: string, token: string, userId: string, passphrase: string): Promise<string> {
    const remote = api(server, token);
    return accountActions({ userId, record: null, store, channel: new E2eeChannel(), iterations: 310_000, api: remote }).setup(passphrase);
  },

  /** The kept entry of `userId`: whether it is usable and matches the server's record. */
  async kept(server: string, token: string, userId: string) {
    const entry = await store.getAccount(userId);
    const record = await api(server, token).getMyKey();
    return { found: entry !== null, extractable: entry?.privateKey.extractable ?? null, matches: entry?.publicKey === record?.publicKey };
  },

  /** A grant of a fresh workspace key to `userId`'s kept public key, from a granter made here; all as text. */
  async makeGrant(userId: string) {
    const entry = (await store.getAccount(userId))!;
    const granter = (await crypto.subtle.generateKey(core.ECDH, true, ['deriveBits'])) as CryptoKeyPair;
    const granterPublic = await core.exportPublicKey(granter.publicKey);
    const raw = crypto.getRandomValues(new Uint8Array(32));
    const place = { workspaceId: 'ws-host', epoch: 3, recipientId: userId, recipientPublic: entry.publicKey, granterId: 'granter', granterPublic };
    const { grant, ephemeralPublic } = await core.sealGrant(place, granter.privateKey, raw.slice());
    return { place, grant: core.toBase64(grant), ephemeralPublic, raw: core.toHex(raw) };
  },

  /**
   * An owner on a throwaway in-memory device: sets up an account key, starts epoch 1 and approves everyone waiting.
   * Gives the number of grants the server added.
   */
  async ownerApproves(server: string, token: string, ownerId: string, workspaceId: string): Promise<number> {
    const pair = (await crypto.subtle.generateKey(core.ECDH, false, ['deriveBits'])) as CryptoKeyPair;
    const publicKey = await core.exportPublicKey(pair.publicKey);
    const fetcher = tokenFetch(server, token);
    const kdf = { alg: 'PBKDF2-SHA256', iterations: 310000, salt: 'c2FsdHNhbHRzYWx0c2FsdA==' };
    await fetcher('/api/v1/e2ee/me', { method: 'PUT', body: JSON.stringify({ mode: 'create', publicKey, kdf, wrappedByPassphrase: 'cA==', wrappedByRecovery: 'cg==' }) });
    const ctx: KeyContext = { repo: workspaceE2eeCalls(workspaceId, fetcher), store: new DeviceKeyStore(memoryKeyBackend()), accountId: ownerId, workspaceId, account: { privateKey: pair.privateKey, publicKey } };
    const { view } = await ensureEpoch(ctx);
    return approveMembers(ctx, view, view.waiting);
  },

  /** This device's key synchronisation for `userId`'s kept account key; what it took and what it holds. */
  async syncKeys(server: string, token: string, userId: string, workspaceId: string) {
    const entry = (await store.getAccount(userId))!;
    const ctx: KeyContext = { repo: workspaceE2eeCalls(workspaceId, tokenFetch(server, token)), store, accountId: userId, workspaceId, account: { privateKey: entry.privateKey, publicKey: entry.publicKey } };
    const { added, trust } = await syncWorkspaceKeys(ctx, () => 'member', { rotate: false });
    return { added, unverified: trust.unverified, held: await store.workspaceEpochs(userId, workspaceId) };
  },

  async heldEpochs(userId: string, workspaceId: string): Promise<{ epochs: number[]; extractable: (boolean | null)[] }> {
    const epochs = await store.workspaceEpochs(userId, workspaceId);
    const keys = await Promise.all(epochs.map((epoch) => store.getWorkspaceKey(userId, workspaceId, epoch)));
    return { epochs, extractable: keys.map((key) => key?.extractable ?? null) };
  },

  /** Opens a grant with the kept private key; the workspace key's hash by its raw bytes, as hex. */
  async openGrant(userId: string, made: { place: core.GrantPlace; grant: string; ephemeralPublic: string }) {
    const entry = (await store.getAccount(userId))!;
    const key = await core.openGrant(made.place, entry.privateKey, core.fromBase64(made.grant), made.ephemeralPublic, { extractable: true });
    return core.toHex(new Uint8Array(await crypto.subtle.exportKey('raw', key)));
  },
};

(window as unknown as { e2eeProbe: typeof probe }).e2eeProbe = probe;
