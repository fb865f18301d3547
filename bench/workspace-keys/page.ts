// Workspace keys as they run in a page (Chromium's harness page or the host's webview), each beside the bare
// WebCrypto calls the same work needs, counted from what it does, in the same run. Medians in ms.
//   accept: a fresh device's `acceptGrants` over 100 chained epochs (a first-use anchor for epoch 1, chain links
//     after); per epoch the grant is opened (2 ECDH, HKDF, AES-GCM) and its key hashed (SHA-256) and checked
//     (AES-GCM), plus the anchor once (ECDH, HKDF, AES-GCM).
//   start: `startNewEpoch` for 100 recipients; per recipient an ephemeral key pair, 2 ECDH, HKDF and AES-GCM.
import * as core from '../../web/src/sync/e2ee-core';
import { DeviceKeyStore, memoryKeyBackend } from '../../web/src/sync/keys/device-key-store';
import type { WorkspaceE2eeCalls, WorkspaceE2eeView } from '../../web/src/sync/keys/workspace-e2ee-calls';
import { acceptGrants, startNewEpoch, type KeyContext } from '../../web/src/sync/keys/workspace-keys';

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

async function timed(rounds: number, run: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  return median(times);
}

const WS = 'bench-ws';
const pair = () => crypto.subtle.generateKey(core.ECDH, false, ['deriveBits']) as Promise<CryptoKeyPair>;
const aesKey = (extractable: boolean) => crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, extractable, ['encrypt', 'decrypt']) as Promise<CryptoKey>;

/** A server of one view: the anchor is kept once written, as the real one does. */
function calls(view: WorkspaceE2eeView): WorkspaceE2eeCalls {
  return {
    getWorkspaceE2ee: async () => view,
    startEpoch: async () => undefined,
    addGrants: async () => ({ added: 0 }),
    putAnchor: async (record) => {
      view.anchor = record;
    },
  };
}

async function person(id: string) {
  const keys = await pair();
  return { id, privateKey: keys.privateKey, publicKey: await core.exportPublicKey(keys.publicKey) };
}

/** A grant's bare key work: two ECDH secrets and the HKDF key over them. */
async function bareGrantKey(first: [CryptoKey, CryptoKey], second: [CryptoKey, CryptoKey], info: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  const a = await crypto.subtle.deriveBits({ name: 'ECDH', public: first[1] }, first[0], 256);
  const b = await crypto.subtle.deriveBits({ name: 'ECDH', public: second[1] }, second[0], 256);
  const material = new Uint8Array(64);
  material.set(new Uint8Array(a), 0);
  material.set(new Uint8Array(b), 32);
  const base = await crypto.subtle.importKey('raw', material, 'HKDF', false, ['deriveKey']);
  return crypto.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

/** The bare calls of opening one grant: its key work and one AES-GCM open. */
async function bareGrantOpen(me: CryptoKey, ephemeral: CryptoKey, granter: CryptoKey, info: Uint8Array<ArrayBuffer>, iv: Uint8Array<ArrayBuffer>, sealed: Uint8Array<ArrayBuffer>, gcmKey: CryptoKey) {
  await bareGrantKey([me, ephemeral], [me, granter], info);
  await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, gcmKey, sealed);
}

async function accept(epochs: number, rounds: number) {
  const owner = await person('owner');
  const member = await person('member');
  const view: WorkspaceE2eeView = { currentEpoch: epochs, keyholders: [], keyholderKeys: [], waiting: [], rotationNeeded: false, grants: [], epochs: [], admissions: [], anchor: null, unsealing: [] };
  let previous: CryptoKey | null = null;
  for (let epoch = 1; epoch <= epochs; epoch++) {
    const key = await aesKey(true);
    const hash = await core.epochKeyHash(WS, epoch, key);
    const place = { workspaceId: WS, epoch, recipientId: member.id, recipientPublic: member.publicKey, granterId: owner.id, granterPublic: owner.publicKey };
    const { grant, ephemeralPublic } = await core.sealGrant(place, owner.privateKey, key);
    view.grants.push({ epoch, wrappedKey: core.toBase64(grant), ephemeralPublic, grantedBy: owner.id, granterPublicKey: owner.publicKey });
    view.epochs.push({ epoch, roster: '', ...(previous ? { chain: core.toBase64(await core.makeChainLink(previous, WS, epoch, hash)) } : {}) });
    previous = key;
  }
  const acceptMs = await timed(rounds, async () => {
    view.anchor = null;
    const ctx: KeyContext = { repo: calls(view), store: new DeviceKeyStore(memoryKeyBackend()), accountId: member.id, workspaceId: WS, account: member };
    const { added } = await acceptGrants(ctx, view);
    if (added !== epochs) throw new Error(`took ${added} of ${epochs} keys`);
  });

  // The same count of calls on fixed inputs: per epoch one grant open, one SHA-256 and one AES-GCM check; one ECDH,
  // HKDF and AES-GCM (the anchor) in all.
  const ephemeral = (await pair()).publicKey;
  const granter = await core.importPublicKey(owner.publicKey);
  const gcmKey = await aesKey(false);
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, gcmKey, new Uint8Array(32)));
  const info = new TextEncoder().encode('bench-info');
  const hashInput = new Uint8Array(64);
  const bareMs = await timed(rounds, async () => {
    for (let epoch = 1; epoch <= epochs; epoch++) {
      await bareGrantOpen(member.privateKey, ephemeral, granter, info, iv, sealed, gcmKey);
      await crypto.subtle.digest('SHA-256', hashInput);
      await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, gcmKey, sealed);
    }
    const secret = await crypto.subtle.deriveBits({ name: 'ECDH', public: granter }, member.privateKey, 256);
    const base = await crypto.subtle.importKey('raw', secret, 'HKDF', false, ['deriveKey']);
    await crypto.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info }, base, { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
    await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, gcmKey, new Uint8Array(36));
  });
  return { epochs, acceptMs, bareMs };
}

async function start(count: number, rounds: number) {
  const me = await person('me');
  const recipients = await Promise.all(Array.from({ length: count }, (_, i) => person('r' + i)));
  const entries = recipients.map((r) => ({ userId: r.id, publicKey: r.publicKey }));
  const view = { currentEpoch: 1 } as WorkspaceE2eeView;
  const ctx: KeyContext = { repo: calls(view), store: new DeviceKeyStore(memoryKeyBackend()), accountId: me.id, workspaceId: WS, account: me };
  const previous = await aesKey(false);
  const startMs = await timed(rounds, () => startNewEpoch(ctx, 2, entries, previous));

  const publics = await Promise.all(recipients.map((r) => core.importPublicKey(r.publicKey)));
  const info = new TextEncoder().encode('bench-info');
  const raw = new Uint8Array(32);
  const bareMs = await timed(rounds, async () => {
    const key = await aesKey(true);
    await crypto.subtle.exportKey('raw', key);
    // as startNewEpoch does, every recipient's calls at once
    await Promise.all(
      publics.map(async (recipient) => {
        const ephemeral = await pair();
        const gcm = await bareGrantKey([ephemeral.privateKey, recipient], [me.privateKey, recipient], info);
        await crypto.subtle.encrypt({ name: 'AES-GCM', iv: crypto.getRandomValues(new Uint8Array(12)) }, gcm, raw);
      }),
    );
  });
  return { recipients: count, startMs, bareMs };
}

export async function runWorkspaceKeysBench(scale = 1) {
  const rounds = (n: number) => Math.max(3, Math.round(n * scale));
  return { accept: await accept(100, rounds(7)), start: await start(100, rounds(7)) };
}
