// The encryption benchmarks as they run in a page (Chromium's harness page or the host's webview), each beside its
// bare WebCrypto baseline on the same bytes in the same run. Medians in ms; throughput in MB/s.
import * as core from '../../web/src/sync/e2ee-core';
import { makeKeySet, unwrapWithSecret } from '../../web/src/sync/keys/key-set';
import { DeviceKeyStore, indexedDbKeyBackend, memoryKeyBackend } from '../../web/src/sync/keys/device-key-store';
import type { AccountKeyRecord } from '../../web/src/sync/keys/account-record';

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

/** The median time of one run, from `rounds` samples of `batch` runs each (a page's clock is coarse). */
async function timed(rounds: number, run: () => Promise<unknown>, batch = 1): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    for (let j = 0; j < batch; j++) await run();
    times.push((performance.now() - start) / batch);
  }
  return median(times);
}

const PASS = 'a benchmark passphrase';

async function unlock(rounds: number) {
  const set = await makeKeySet('bench', PASS, 'create', 600_000);
  const record: AccountKeyRecord = { ...set.body, fingerprint: '' };
  const store = new DeviceKeyStore(typeof indexedDB === 'undefined' ? memoryKeyBackend() : indexedDbKeyBackend());
  const salt = core.fromBase64(record.kdf.salt) as Uint8Array<ArrayBuffer>;
  const unlockMs = await timed(rounds, async () => {
    const privateKey = await unwrapWithSecret(record, 'bench', { passphrase: PASS });
    await store.putAccount('bench', { privateKey, publicKey: record.publicKey });
  });
  const bareMs = await timed(rounds, async () => {
    const base = await crypto.subtle.importKey('raw', new TextEncoder().encode(PASS), 'PBKDF2', false, ['deriveBits']);
    await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 600_000 }, base, 256);
  });
  await store.clearAccount('bench');
  return { unlockMs, bareDeriveMs: bareMs };
}

async function entries(size: number, rounds: number, batch: number) {
  const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
  const bytes = crypto.getRandomValues(new Uint8Array(Math.min(size, 65536)));
  const update = new Uint8Array(size);
  for (let at = 0; at < size; at += bytes.length) update.set(bytes.subarray(0, size - at), at);
  const place = { docKind: 'epage' as const, docId: 'bench-doc' };
  const sealed = await core.sealEntry(key, { ...place, kind: 0, epoch: 1 }, update);
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const bare = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, update));
  const mbps = (ms: number) => size / 1e6 / (ms / 1000);
  return {
    sealMBps: mbps(await timed(rounds, () => core.sealEntry(key, { ...place, kind: 0, epoch: 1 }, update), batch)),
    openMBps: mbps(await timed(rounds, () => core.openEntry(key, place, sealed), batch)),
    bareEncryptMBps: mbps(await timed(rounds, () => crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, update), batch)),
    bareDecryptMBps: mbps(await timed(rounds, () => crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, bare), batch)),
  };
}

async function grants(rounds: number, batch: number) {
  const pair = () => crypto.subtle.generateKey(core.ECDH, false, ['deriveBits']) as Promise<CryptoKeyPair>;
  const [recipient, granter] = [await pair(), await pair()];
  const place = {
    workspaceId: 'bench-ws', epoch: 1, recipientId: 'r', recipientPublic: await core.exportPublicKey(recipient.publicKey),
    granterId: 'g', granterPublic: await core.exportPublicKey(granter.publicKey),
  };
  const made = await core.sealGrant(place, granter.privateKey, crypto.getRandomValues(new Uint8Array(32)));
  const ephemeral = await core.importPublicKey(made.ephemeralPublic);
  return {
    openMs: await timed(rounds, () => core.openGrant(place, recipient.privateKey, made.grant, made.ephemeralPublic), batch),
    twoEcdhMs: await timed(rounds, async () => {
      await crypto.subtle.deriveBits({ name: 'ECDH', public: ephemeral }, recipient.privateKey, 256);
      await crypto.subtle.deriveBits({ name: 'ECDH', public: granter.publicKey }, recipient.privateKey, 256);
    }, batch),
  };
}

export async function runE2eeBench(scale = 1) {
  const rounds = (n: number) => Math.max(3, Math.round(n * scale));
  return {
    unlock: await unlock(rounds(7)),
    entry1KiB: await entries(1024, rounds(30), 200),
    entry1MiB: await entries(1024 * 1024, rounds(15), 8),
    grant: await grants(rounds(30), 20),
  };
}
