// The golden-vector checks of the core as plain functions, so the same list runs in Vitest, in Chromium and in
// the host's WebKitGTK. Each check throws with what differed.
import { fromBase64, toHex, utf8 } from '../bytes';
import * as core from '../index';
import type { SealedDocKind } from '../label';

type Hex = string;
export interface E2eeVectors {
  constants: { prefix: string; purpose: Record<string, string> };
  people: Record<'alice' | 'bob' | 'ephemeral', { publicKey: string; pkcs8: Hex; d: Hex }>;
  workspaceId: string;
  workspaceKeys: Record<'1' | '2', Hex>;
  labels: Record<string, Hex>;
  passphrase: { typed: string; kdf: core.KdfParams };
  recovery: { bytes: Hex; text: string };
  keyHashes: Record<'1' | '2', Hex>;
  fingerprint: { publicKey: string; hex: string; display: string };
  forms: Record<string, Record<string, unknown> & { bytes: Hex; nonce: Hex }>;
}

export const fromHex = (hex: string): Uint8Array => Uint8Array.from(hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));

function same(actual: unknown, expected: unknown, what: string): void {
  const a = actual instanceof Uint8Array ? toHex(actual) : JSON.stringify(actual);
  const e = expected instanceof Uint8Array ? toHex(expected) : JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
}

const aesKey = (hex: string, extractable = false) =>
  crypto.subtle.importKey('raw', fromHex(hex) as Uint8Array<ArrayBuffer>, 'AES-GCM', extractable, ['encrypt', 'decrypt']);

async function privateD(key: CryptoKey): Promise<string> {
  const jwk = await crypto.subtle.exportKey('jwk', key);
  return toHex(fromBase64(jwk.d!.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (jwk.d!.length % 4)) % 4)));
}

export type GoldenCheck = [name: string, run: (v: E2eeVectors) => Promise<void>];

export const GOLDEN_CHECKS: GoldenCheck[] = [
  ['the prefix and purpose words', async (v) => {
    same(core.LABEL_PREFIX, v.constants.prefix, 'prefix');
    same(core.PURPOSE, v.constants.purpose, 'purpose words');
  }],
  ['every label', async (v) => {
    const { alice, bob, ephemeral } = v.people;
    const ws = v.workspaceId;
    const made: Record<string, Uint8Array> = {
      file: core.fileLabel(3),
      entry: core.entryLabel(1, 'epage', 'doc-1', 7),
      accountPassphrase: core.accountLabel('alice', 'passphrase', alice.publicKey),
      accountRecovery: core.accountLabel('alice', 'recovery', alice.publicKey),
      grant: core.grantLabel({ workspaceId: ws, epoch: 2, recipientId: 'bob', recipientPublic: bob.publicKey, granterId: 'alice', granterPublic: alice.publicKey, ephemeralPublic: ephemeral.publicKey }),
      probe: core.probeLabel(),
      chain: core.chainLabel(ws, 2),
      anchorKey: core.anchorKeyLabel('alice', alice.publicKey),
      anchor: core.anchorLabel('alice', ws, alice.publicKey),
      roster: core.rosterLabel(ws, 2),
      admission: core.admissionLabel(ws, 2, 'bob'),
      recoveryInfo: core.recoveryInfo(),
      keyHashPrefix: core.keyHashPrefix(ws, 2),
    };
    same(Object.keys(made).sort(), Object.keys(v.labels).sort(), 'label names');
    for (const [name, bytes] of Object.entries(made)) same(bytes, fromHex(v.labels[name]), `label ${name}`);
  }],
  ['the recovery key text', async (v) => {
    same(core.recoveryKeyText(fromHex(v.recovery.bytes)), v.recovery.text, 'text');
    same(core.parseRecoveryKey(v.recovery.text), fromHex(v.recovery.bytes), 'parsed');
  }],
  ['the epoch key hashes', async (v) => {
    for (const epoch of ['1', '2'] as const) {
      same(await core.epochKeyHash(v.workspaceId, Number(epoch), await aesKey(v.workspaceKeys[epoch], true)), fromHex(v.keyHashes[epoch]), `hash ${epoch}`);
    }
  }],
  ['the fingerprint and its display form', async (v) => {
    same(await core.keyFingerprint(v.fingerprint.publicKey), v.fingerprint.hex, 'fingerprint');
    same(core.fingerprintDisplay(v.fingerprint.hex), v.fingerprint.display, 'display');
  }],
  ['the sealed files', async (v) => {
    const key = await aesKey(v.workspaceKeys['1']);
    for (const name of ['file', 'emptyFile']) {
      const form = v.forms[name];
      same(await core.sealFile(key, form.epoch as number, fromHex(form.plain as Hex), fromHex(form.nonce)), fromHex(form.bytes), `${name} sealed`);
      same(await core.openFile(key, fromHex(form.bytes)), fromHex(form.plain as Hex), `${name} opened`);
    }
  }],
  ['the sealed entry', async (v) => {
    const key = await aesKey(v.workspaceKeys['1']);
    const form = v.forms.entry;
    const place = { docKind: form.docKind as SealedDocKind, docId: form.docId as string };
    const sealed = await core.sealEntry(key, { ...place, kind: form.kind as 1, epoch: form.epoch as number }, fromHex(form.plain as Hex), fromHex(form.nonce));
    same(sealed, fromHex(form.bytes), 'sealed');
    const opened = await core.openEntry(key, place, sealed);
    same([opened.kind, opened.epoch], [form.kind, form.epoch], 'header');
    same(opened.update, fromHex(form.plain as Hex), 'opened');
  }],
  ['the wrapped account keys under the passphrase and the recovery key', async (v) => {
    const { alice } = v.people;
    const wrapping = {
      wrappedByPassphrase: await core.derivePassphraseKey(v.passphrase.typed, v.passphrase.kdf),
      wrappedByRecovery: await core.deriveRecoveryWrappingKey(fromHex(v.recovery.bytes)),
    };
    for (const [name, key] of Object.entries(wrapping)) {
      const form = v.forms[name];
      const place = { userId: form.userId as string, method: form.method as core.WrapMethod, publicKey: alice.publicKey };
      same(await core.wrapAccountKey(key, place, fromHex(alice.pkcs8), fromHex(form.nonce)), fromHex(form.bytes), `${name} wrapped`);
      const unwrapped = await core.unwrapAccountKey(key, place, fromHex(form.bytes), { extractable: true });
      same(await privateD(unwrapped), alice.d, `${name} unwrapped`);
    }
  }],
  ['the key grant', async (v) => {
    const { alice, bob, ephemeral } = v.people;
    const form = v.forms.grant;
    const place = { workspaceId: form.workspaceId as string, epoch: form.epoch as number, recipientId: 'bob', recipientPublic: bob.publicKey, granterId: 'alice', granterPublic: alice.publicKey };
    const ecdh = { name: 'ECDH', namedCurve: 'P-256' };
    const pkcs8 = (hex: string) => crypto.subtle.importKey('pkcs8', fromHex(hex) as Uint8Array<ArrayBuffer>, ecdh, false, ['deriveBits']);
    const pair = { privateKey: await pkcs8(ephemeral.pkcs8), publicKey: await core.importPublicKey(ephemeral.publicKey) };
    const made = await core.sealGrant(place, await pkcs8(alice.pkcs8), fromHex(v.workspaceKeys['2']), { ephemeral: pair, nonce: fromHex(form.nonce) });
    same(made.ephemeralPublic, ephemeral.publicKey, 'ephemeral public key');
    same(made.grant, fromHex(form.bytes), 'grant');
    const opened = await core.openGrant(place, await pkcs8(bob.pkcs8), fromHex(form.bytes), ephemeral.publicKey, { extractable: true });
    same(new Uint8Array(await crypto.subtle.exportKey('raw', opened)), fromHex(v.workspaceKeys['2']), 'workspace key');
  }],
  ['the chain link', async (v) => {
    const form = v.forms.chainLink;
    const previous = await aesKey(v.workspaceKeys['1']);
    const hash = fromHex(v.keyHashes['2']);
    same(await core.makeChainLink(previous, v.workspaceId, 2, hash, fromHex(form.nonce)), fromHex(form.bytes), 'link');
    same(await core.verifyChainLink(previous, v.workspaceId, 2, fromHex(form.bytes), hash), true, 'verified');
  }],
  ['the key anchor', async (v) => {
    const { alice } = v.people;
    const form = v.forms.anchor;
    const privateKey = await crypto.subtle.importKey('pkcs8', fromHex(alice.pkcs8) as Uint8Array<ArrayBuffer>, { name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveBits']);
    const anchorKey = await core.deriveAnchorKey(privateKey, 'alice', alice.publicKey);
    const place = { userId: 'alice', workspaceId: v.workspaceId, publicKey: alice.publicKey };
    same(await core.sealAnchor(anchorKey, place, 2, fromHex(v.keyHashes['2']), fromHex(form.nonce)), fromHex(form.bytes), 'anchor');
    const opened = await core.openAnchor(anchorKey, place, fromHex(form.bytes));
    same([opened.epoch, toHex(opened.keyHash)], [2, v.keyHashes['2']], 'opened');
  }],
  ['the roster and the admission', async (v) => {
    const key = await aesKey(v.workspaceKeys['2']);
    const roster = v.forms.roster;
    const entries = roster.entries as core.RosterEntry[];
    same(await core.sealRoster(key, v.workspaceId, 2, entries, fromHex(roster.nonce)), fromHex(roster.bytes), 'roster');
    same(utf8(JSON.stringify(await core.openRoster(key, v.workspaceId, 2, fromHex(roster.bytes)))), fromHex(roster.plain as Hex), 'roster opened');
    const admission = v.forms.admission;
    const admitted = { userId: 'bob', publicKey: v.people.bob.publicKey };
    same(await core.sealAdmission(key, v.workspaceId, 2, admitted, fromHex(admission.nonce)), fromHex(admission.bytes), 'admission');
    same(await core.openAdmission(key, v.workspaceId, 2, 'bob', fromHex(admission.bytes)), admitted, 'admission opened');
  }],
];

/** Runs every check; the names of those that failed with their reasons (empty when all hold). */
export async function runGoldenChecks(vectors: E2eeVectors): Promise<string[]> {
  const failures: string[] = [];
  for (const [name, run] of GOLDEN_CHECKS) {
    try {
      await run(vectors);
    } catch (error) {
      failures.push(`${name}: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  return failures;
}
