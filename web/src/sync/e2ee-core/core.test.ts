// The refusals of the core: lengths and headers refused before any key work, every byte and label part bound,
// and the parameter, recovery key and roster rules.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import * as core from './index';
import { E2eeError } from './errors';
import { utf8 } from './bytes';

const SUBTLE_CALLS = ['encrypt', 'decrypt', 'deriveBits', 'deriveKey', 'importKey', 'exportKey', 'digest', 'generateKey'] as const;

function spySubtle() {
  return SUBTLE_CALLS.map((name) => vi.spyOn(crypto.subtle, name));
}
const subtleCalls = (spies: ReturnType<typeof spySubtle>) => spies.reduce((n, spy) => n + spy.mock.calls.length, 0);

afterEach(() => vi.restoreAllMocks());

async function refusal(run: () => unknown): Promise<{ code: string; message: string }> {
  try {
    await run();
  } catch (error) {
    if (error instanceof E2eeError) return { code: error.code, message: error.message };
    throw error;
  }
  throw new Error('expected a refusal');
}

interface Person {
  id: string;
  pair: CryptoKeyPair;
  publicKey: string;
}

let wsKey: CryptoKey;
let otherKey: CryptoKey;
let rawWsKey: Uint8Array;
let alice: Person;
let bob: Person;
let eve: Person;

async function person(id: string): Promise<Person> {
  const pair = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits'])) as CryptoKeyPair;
  return { id, pair, publicKey: await core.exportPublicKey(pair.publicKey) };
}

beforeAll(async () => {
  rawWsKey = crypto.getRandomValues(new Uint8Array(32));
  wsKey = await crypto.subtle.importKey('raw', rawWsKey.slice(), 'AES-GCM', true, ['encrypt', 'decrypt']);
  otherKey = await crypto.subtle.importKey('raw', crypto.getRandomValues(new Uint8Array(32)), 'AES-GCM', false, ['encrypt', 'decrypt']);
  [alice, bob, eve] = await Promise.all([person('alice'), person('bob'), person('eve')]);
});

const flip = (bytes: Uint8Array, at: number) => {
  const copy = bytes.slice();
  copy[at] ^= 0x01;
  return copy;
};

const grantPlace = () => ({ workspaceId: 'ws-1', epoch: 4, recipientId: bob.id, recipientPublic: bob.publicKey, granterId: alice.id, granterPublic: alice.publicKey });
const anchorPlace = () => ({ userId: alice.id, workspaceId: 'ws-1', publicKey: alice.publicKey });

describe('lengths and headers are refused before any key work', () => {
  const bytes = (length: number, head: number[] = [1]) => {
    const out = new Uint8Array(length);
    out.set(head);
    return out;
  };
  const cases: [string, () => Promise<unknown>, { code: string; message: string } | 'false'][] = [
    ['a 32-byte sealed file', () => core.openFile(wsKey, bytes(32, [1, 0, 0, 0, 1])), { code: 'bad-format', message: 'Sealed file too short' }],
    ['a sealed file of version 2', () => core.openFile(wsKey, bytes(40, [2, 0, 0, 0, 1])), { code: 'unsupported-version', message: 'Unknown file envelope version' }],
    ['a sealed file of epoch 0', () => core.openFile(wsKey, bytes(40, [1])), { code: 'bad-format', message: 'Invalid file epoch' }],
    ['a 33-byte entry', () => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, bytes(33, [1, 0, 0, 0, 0, 1])), { code: 'bad-format', message: 'Entry too short' }],
    ['an entry of version 0', () => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, bytes(34, [0, 0, 0, 0, 0, 1])), { code: 'unsupported-version', message: 'Unknown entry version' }],
    ['an entry of kind 2', () => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, bytes(40, [1, 2, 0, 0, 0, 1])), { code: 'bad-format', message: 'Unknown entry kind' }],
    ['an entry of epoch 0', () => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, bytes(40, [1, 1])), { code: 'bad-format', message: 'Invalid entry epoch' }],
    ['a 28-byte wrapped key', () => core.unwrapAccountKey(wsKey, { userId: 'u', method: 'passphrase', publicKey: 'AAAA' }, bytes(28)), { code: 'bad-format', message: 'Wrapped key too short' }],
    ['a wrapped key of version 2', () => core.unwrapAccountKey(wsKey, { userId: 'u', method: 'passphrase', publicKey: 'AAAA' }, bytes(40, [2])), { code: 'unsupported-version', message: 'Unknown wrap version' }],
    ['a 60-byte grant', () => core.openGrant(grantPlace(), bob.pair.privateKey, bytes(60, [2]), alice.publicKey), { code: 'bad-format', message: 'Invalid grant length' }],
    ['a 62-byte grant', () => core.openGrant(grantPlace(), bob.pair.privateKey, bytes(62, [2]), alice.publicKey), { code: 'bad-format', message: 'Invalid grant length' }],
    ['a grant of version 1', () => core.openGrant(grantPlace(), bob.pair.privateKey, bytes(61, [1]), alice.publicKey), { code: 'unsupported-version', message: 'Unknown grant version' }],
    ['a 60-byte chain link', () => core.verifyChainLink(wsKey, 'ws-1', 2, bytes(60), new Uint8Array(32)), 'false'],
    ['a 62-byte chain link', () => core.verifyChainLink(wsKey, 'ws-1', 2, bytes(62), new Uint8Array(32)), 'false'],
    ['a 64-byte anchor', () => core.openAnchor(wsKey, anchorPlace(), bytes(64)), { code: 'bad-format', message: 'Invalid anchor length' }],
    ['a 66-byte anchor', () => core.openAnchor(wsKey, anchorPlace(), bytes(66)), { code: 'bad-format', message: 'Invalid anchor length' }],
    ['a 28-byte roster', () => core.openRoster(wsKey, 'ws-1', 2, bytes(28)), { code: 'bad-format', message: 'Invalid record' }],
    ['a roster of version 2', () => core.openRoster(wsKey, 'ws-1', 2, bytes(40, [2])), { code: 'unsupported-version', message: 'Unknown record version' }],
  ];
  it.each(cases)('%s', async (_name, run, expected) => {
    const spies = spySubtle();
    if (expected === 'false') expect(await run()).toBe(false);
    else expect(await refusal(run)).toEqual(expected);
    expect(subtleCalls(spies)).toBe(0);
  });

  it('opens a 33-byte sealed file to no bytes, and a minimal wrapped key reaches the key', async () => {
    const sealed = await core.sealFile(wsKey, 5, new Uint8Array(0));
    expect(sealed.length).toBe(33);
    expect(await core.openFile(wsKey, sealed)).toEqual(new Uint8Array(0));
    expect(await refusal(() => core.unwrapAccountKey(wsKey, { userId: 'u', method: 'recovery', publicKey: alice.publicKey }, bytes(29)))).toEqual({ code: 'decrypt-failed', message: 'Decryption failed' });
  });

  it('makes entries of 34 bytes (an empty one opens), grants of 61, chain links of 61 and anchors of 65', async () => {
    const entry = await core.sealEntry(wsKey, { kind: 0, docKind: 'edb', docId: 'd', epoch: 1 }, new Uint8Array(0));
    const { grant } = await core.sealGrant(grantPlace(), alice.pair.privateKey, wsKey);
    const link = await core.makeChainLink(wsKey, 'ws-1', 2, new Uint8Array(32));
    const anchor = await core.sealAnchor(wsKey, anchorPlace(), 3, new Uint8Array(32));
    expect([entry.length, grant.length, link.length, anchor.length]).toEqual([34, 61, 61, 65]);
    expect(await core.openEntry(wsKey, { docKind: 'edb', docId: 'd' }, entry)).toEqual({ version: 1, kind: 0, epoch: 1, update: new Uint8Array(0) });
  });
});

describe('every byte and every label part is bound', () => {
  interface Form {
    name: string;
    seal: () => Promise<Uint8Array>;
    open: (bytes: Uint8Array) => Promise<unknown>;
    /** Openers with one label part changed each. */
    moved: [string, (bytes: Uint8Array) => Promise<unknown>][];
  }
  const entryPlace = { docKind: 'epage' as const, docId: 'doc-1' };
  const accountPlace = () => ({ userId: alice.id, method: 'passphrase' as const, publicKey: alice.publicKey });
  let grantEphemeral = '';
  const forms = (): Form[] => [
    {
      name: 'sealed file',
      seal: () => core.sealFile(wsKey, 9, utf8('file bytes')),
      open: (b) => core.openFile(wsKey, b),
      moved: [['another key', (b) => core.openFile(otherKey, b)]],
    },
    {
      name: 'sealed entry',
      seal: () => core.sealEntry(wsKey, { ...entryPlace, kind: 0, epoch: 9 }, utf8('update')),
      open: (b) => core.openEntry(wsKey, entryPlace, b),
      moved: [
        ['doc id', (b) => core.openEntry(wsKey, { ...entryPlace, docId: 'doc-2' }, b)],
        ['doc kind', (b) => core.openEntry(wsKey, { ...entryPlace, docKind: 'edb' }, b)],
      ],
    },
    {
      name: 'wrapped account key',
      seal: () => core.wrapAccountKey(wsKey, accountPlace(), alice.pair.privateKey),
      open: (b) => core.unwrapAccountKey(wsKey, accountPlace(), b),
      moved: [
        ['user id', (b) => core.unwrapAccountKey(wsKey, { ...accountPlace(), userId: 'mallory' }, b)],
        ['method', (b) => core.unwrapAccountKey(wsKey, { ...accountPlace(), method: 'recovery' }, b)],
        ['public key', (b) => core.unwrapAccountKey(wsKey, { ...accountPlace(), publicKey: bob.publicKey }, b)],
      ],
    },
    {
      name: 'key grant',
      seal: async () => {
        const made = await core.sealGrant(grantPlace(), alice.pair.privateKey, wsKey);
        grantEphemeral = made.ephemeralPublic;
        return made.grant;
      },
      open: (b) => core.openGrant(grantPlace(), bob.pair.privateKey, b, grantEphemeral),
      moved: [
        ['workspace id', (b) => core.openGrant({ ...grantPlace(), workspaceId: 'ws-2' }, bob.pair.privateKey, b, grantEphemeral)],
        ['epoch', (b) => core.openGrant({ ...grantPlace(), epoch: 5 }, bob.pair.privateKey, b, grantEphemeral)],
        ['recipient id', (b) => core.openGrant({ ...grantPlace(), recipientId: 'bobby' }, bob.pair.privateKey, b, grantEphemeral)],
        ['granter id', (b) => core.openGrant({ ...grantPlace(), granterId: 'eve' }, bob.pair.privateKey, b, grantEphemeral)],
        ['granter public key', (b) => core.openGrant({ ...grantPlace(), granterPublic: eve.publicKey }, bob.pair.privateKey, b, grantEphemeral)],
        ['ephemeral public key', (b) => core.openGrant(grantPlace(), bob.pair.privateKey, b, eve.publicKey)],
        ['recipient', (b) => core.openGrant({ ...grantPlace(), recipientPublic: eve.publicKey }, eve.pair.privateKey, b, grantEphemeral)],
      ],
    },
    {
      name: 'key anchor',
      seal: async () => core.sealAnchor(await core.deriveAnchorKey(alice.pair.privateKey, alice.id, alice.publicKey), anchorPlace(), 3, new Uint8Array(32).fill(7)),
      open: async (b) => core.openAnchor(await core.deriveAnchorKey(alice.pair.privateKey, alice.id, alice.publicKey), anchorPlace(), b),
      moved: [
        ['workspace id', async (b) => core.openAnchor(await core.deriveAnchorKey(alice.pair.privateKey, alice.id, alice.publicKey), { ...anchorPlace(), workspaceId: 'ws-2' }, b)],
        ['user id', async (b) => core.openAnchor(await core.deriveAnchorKey(alice.pair.privateKey, 'alicia', alice.publicKey), { ...anchorPlace(), userId: 'alicia' }, b)],
      ],
    },
    {
      name: 'roster',
      seal: () => core.sealRoster(wsKey, 'ws-1', 3, [{ userId: alice.id, publicKey: alice.publicKey }]),
      open: (b) => core.openRoster(wsKey, 'ws-1', 3, b),
      moved: [
        ['workspace id', (b) => core.openRoster(wsKey, 'ws-2', 3, b)],
        ['epoch', (b) => core.openRoster(wsKey, 'ws-1', 4, b)],
      ],
    },
    {
      name: 'admission',
      seal: () => core.sealAdmission(wsKey, 'ws-1', 3, { userId: bob.id, publicKey: bob.publicKey }),
      open: (b) => core.openAdmission(wsKey, 'ws-1', 3, bob.id, b),
      moved: [
        ['admitted user', (b) => core.openAdmission(wsKey, 'ws-1', 3, eve.id, b)],
        ['epoch', (b) => core.openAdmission(wsKey, 'ws-1', 2, bob.id, b)],
      ],
    },
  ];

  it.each(['sealed file', 'sealed entry', 'wrapped account key', 'key grant', 'key anchor', 'roster', 'admission'])('%s: opens as made, and no changed byte opens', async (name) => {
    const form = forms().find((f) => f.name === name)!;
    const sealed = await form.seal();
    await expect(form.open(sealed)).resolves.toBeDefined();
    const headerBytes = name === 'sealed file' ? [0, 1, 4] : name === 'sealed entry' ? [0, 1, 2, 5] : [0];
    for (let at = 0; at < sealed.length; at++) {
      const outcome = await refusal(() => form.open(flip(sealed, at)));
      // A changed version, kind or epoch may be refused by the header check; a changed epoch that still reads is
      // refused by the label.
      if (headerBytes.includes(at) && outcome.code !== 'decrypt-failed') continue;
      expect(outcome, `byte ${at}`).toEqual({ code: 'decrypt-failed', message: 'Decryption failed' });
    }
    for (const [part, open] of form.moved) expect(await refusal(() => open(sealed)), part).toMatchObject({ code: 'decrypt-failed' });
  });

  it('reads a changed epoch of a file and an entry as another label', async () => {
    const file = await core.sealFile(wsKey, 9, utf8('x'));
    const entry = await core.sealEntry(wsKey, { docKind: 'epage', docId: 'd', kind: 1, epoch: 9 }, utf8('x'));
    expect(await refusal(() => core.openFile(wsKey, flip(file, 4)))).toMatchObject({ code: 'decrypt-failed' });
    expect(await refusal(() => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, flip(entry, 1)))).toMatchObject({ code: 'decrypt-failed' });
    expect(await refusal(() => core.openEntry(wsKey, { docKind: 'epage', docId: 'd' }, flip(entry, 5)))).toMatchObject({ code: 'decrypt-failed' });
  });

  it('verifies a chain link only with its key, place and hash', async () => {
    const hash = await core.epochKeyHash('ws-1', 3, rawWsKey);
    const link = await core.makeChainLink(otherKey, 'ws-1', 3, hash);
    expect(await core.verifyChainLink(otherKey, 'ws-1', 3, link, hash)).toBe(true);
    const other = new Uint8Array(hash);
    other[31] ^= 1;
    for (const [what, ok] of [
      ['another hash', core.verifyChainLink(otherKey, 'ws-1', 3, link, other)],
      ['another key', core.verifyChainLink(wsKey, 'ws-1', 3, link, hash)],
      ['another workspace', core.verifyChainLink(otherKey, 'ws-2', 3, link, hash)],
      ['another epoch', core.verifyChainLink(otherKey, 'ws-1', 4, link, hash)],
      ['a changed byte', core.verifyChainLink(otherKey, 'ws-1', 3, flip(link, 20), hash)],
      ['epoch 1', core.verifyChainLink(otherKey, 'ws-1', 1, link, hash)],
    ] as const) expect(await ok, what).toBe(false);
  });
});

describe('writing refuses invalid values', () => {
  const cases: [string, () => Promise<unknown> | unknown, string, string][] = [
    ['a NUL label part', () => core.e2eeLabel(['a', 'b\0c']), 'bad-input', 'AAD part contains NUL'],
    ['an empty workspace id', () => core.rosterLabel('', 1), 'bad-input', 'Invalid workspace id'],
    ['a workspace id with NUL', () => core.chainLabel('w\0', 2), 'bad-input', 'Invalid workspace id'],
    ['an empty user id', () => core.anchorKeyLabel('', 'AAAA'), 'bad-input', 'Invalid user id'],
    ['an empty granter id', () => core.grantLabel({ workspaceId: 'w', epoch: 1, recipientId: 'r', recipientPublic: 'AAAA', granterId: '', granterPublic: 'AAAA', ephemeralPublic: 'AAAA' }), 'bad-input', 'Invalid granter id'],
    ['an empty doc id', () => core.sealEntry(wsKey, { kind: 0, docKind: 'epage', docId: '', epoch: 1 }, new Uint8Array(1)), 'bad-input', 'Invalid doc id'],
    ['epoch 0', () => core.sealFile(wsKey, 0, new Uint8Array(1)), 'bad-input', 'Invalid epoch'],
    ['epoch 2^32', () => core.sealFile(wsKey, 2 ** 32, new Uint8Array(1)), 'bad-input', 'Invalid epoch'],
    ['epoch 1.5', () => core.rosterLabel('w', 1.5), 'bad-input', 'Invalid epoch'],
    ['entry kind 2', () => core.sealEntry(wsKey, { kind: 2 as 0, docKind: 'epage', docId: 'd', epoch: 1 }, new Uint8Array(1)), 'bad-input', 'Invalid entry kind'],
    ['doc kind "page"', () => core.sealEntry(wsKey, { kind: 0, docKind: 'page' as 'epage', docId: 'd', epoch: 1 }, new Uint8Array(1)), 'bad-input', 'Invalid sealed doc kind'],
    ['an 11-byte nonce', () => core.sealFile(wsKey, 1, new Uint8Array(1), new Uint8Array(11)), 'bad-input', 'Nonce must be 12 bytes'],
    ['a 13-byte nonce on an entry', () => core.sealEntry(wsKey, { kind: 0, docKind: 'edb', docId: 'd', epoch: 1 }, new Uint8Array(1), new Uint8Array(13)), 'bad-input', 'Nonce must be 12 bytes'],
    ['another wrap method', () => core.accountLabel('u', 'email' as 'recovery', 'AAAA'), 'bad-input', 'Invalid wrap method'],
    ['a chain link for epoch 1', () => core.makeChainLink(wsKey, 'w', 1, new Uint8Array(32)), 'bad-input', 'Epoch 1 has no chain link'],
    ['a 31-byte key hash', () => core.makeChainLink(wsKey, 'w', 2, new Uint8Array(31)), 'bad-input', 'Bad key hash'],
    ['a 31-byte workspace key in a grant', () => core.sealGrant(grantPlace(), alice.pair.privateKey, new Uint8Array(31)), 'bad-input', 'A workspace key is 32 bytes'],
    ['an empty passphrase', () => core.derivePassphraseKey('', core.newKdfParams(310_000)), 'bad-input', 'Empty passphrase'],
    ['a 15-byte recovery key', () => core.deriveRecoveryWrappingKey(new Uint8Array(15)), 'bad-input', 'A recovery key is 16 bytes'],
    ['a 17-byte recovery key text', () => core.recoveryKeyText(new Uint8Array(17)), 'bad-input', 'A recovery key is 16 bytes'],
    ['a public key that is not Base64', () => core.importPublicKey('not base64!'), 'bad-format', 'Invalid base64'],
    ['a public key that does not import', () => core.importPublicKey('AAAA'), 'bad-format', 'Invalid public key'],
    ['a short fingerprint', () => core.fingerprintDisplay('abc'), 'bad-format', 'Invalid fingerprint'],
    ['a fingerprint that is not hex', () => core.fingerprintDisplay('g'.repeat(40)), 'bad-format', 'Invalid fingerprint'],
  ];
  it.each(cases)('%s', async (_name, run, code, message) => {
    expect(await refusal(run)).toEqual({ code, message });
  });

  it('imports an unwrapped key only when its bytes are a private key', async () => {
    const junk = await core.sealRecord(wsKey, core.accountLabel('u', 'passphrase', alice.publicKey), utf8('not a key'));
    expect(await refusal(() => core.unwrapAccountKey(wsKey, { userId: 'u', method: 'passphrase', publicKey: alice.publicKey }, junk))).toEqual({ code: 'bad-format', message: 'Invalid private key' });
  });

  it('keeps an unwrapped private key unextractable unless asked', async () => {
    const place = { userId: 'u', method: 'recovery' as const, publicKey: alice.publicKey };
    const wrapped = await core.wrapAccountKey(wsKey, place, alice.pair.privateKey);
    expect((await core.unwrapAccountKey(wsKey, place, wrapped)).extractable).toBe(false);
    expect((await core.unwrapAccountKey(wsKey, place, wrapped, { extractable: true })).extractable).toBe(true);
  });

  it('writes public keys into labels in their canonical form', () => {
    const unpadded = alice.publicKey.replace(/=+$/, '');
    expect(core.accountLabel('u', 'passphrase', unpadded)).toEqual(core.accountLabel('u', 'passphrase', alice.publicKey));
  });
});

describe('KdfParams', () => {
  const salt = btoa('0123456789abcdef');
  const cases: [string, unknown, string | null, string | null][] = [
    ['310,000 iterations', { alg: 'PBKDF2-SHA256', iterations: 310_000, salt }, null, null],
    ['10,000,000 iterations', { alg: 'PBKDF2-SHA256', iterations: 10_000_000, salt }, null, null],
    ['300,000 iterations', { alg: 'PBKDF2-SHA256', iterations: 300_000, salt }, 'kdf-too-weak', 'PBKDF2 needs at least 310000 iterations'],
    ['309,999 iterations', { alg: 'PBKDF2-SHA256', iterations: 309_999, salt }, 'kdf-too-weak', 'PBKDF2 needs at least 310000 iterations'],
    ['10,000,001 iterations', { alg: 'PBKDF2-SHA256', iterations: 10_000_001, salt }, 'bad-input', 'Too many PBKDF2 iterations'],
    ['1.5 iterations', { alg: 'PBKDF2-SHA256', iterations: 1.5, salt }, 'kdf-too-weak', 'PBKDF2 needs at least 310000 iterations'],
    ['iterations as text', { alg: 'PBKDF2-SHA256', iterations: '600000', salt }, 'bad-format', 'Invalid KDF iterations'],
    ['a 15-byte salt', { alg: 'PBKDF2-SHA256', iterations: 310_000, salt: btoa('0123456789abcde') }, 'bad-format', 'Invalid KDF salt'],
    ['a salt that is not Base64', { alg: 'PBKDF2-SHA256', iterations: 310_000, salt: '***' }, 'bad-format', 'Invalid KDF salt'],
    ['no salt', { alg: 'PBKDF2-SHA256', iterations: 310_000 }, 'bad-format', 'Invalid KDF salt'],
    ['another alg', { alg: 'argon2id', iterations: 310_000, salt }, 'unsupported-version', 'Unknown KDF'],
    ['not an object', 'PBKDF2', 'bad-format', 'Invalid KDF parameters'],
    ['null', null, 'bad-format', 'Invalid KDF parameters'],
  ];
  it.each(cases)('%s', async (_name, params, code, message) => {
    if (code === null) expect(core.checkKdfParams(params)).toEqual(params);
    else expect(await refusal(() => core.checkKdfParams(params))).toEqual({ code, message });
  });

  it('makes new parameters of 600,000 iterations and a fresh 16-byte salt', () => {
    const [a, b] = [core.newKdfParams(), core.newKdfParams()];
    expect(a.iterations).toBe(600_000);
    expect(atob(a.salt)).toHaveLength(16);
    expect(a.salt).not.toBe(b.salt);
  });

  it('refuses weak parameters before deriving', async () => {
    const spies = spySubtle();
    expect(await refusal(() => core.derivePassphraseKey('a long passphrase', { alg: 'PBKDF2-SHA256', iterations: 1000, salt }))).toMatchObject({ code: 'kdf-too-weak' });
    expect(subtleCalls(spies)).toBe(0);
  });

  it('derives the same key from the composed and decomposed forms of a passphrase', async () => {
    const params = core.newKdfParams(310_000);
    const [composed, decomposed] = await Promise.all([core.derivePassphraseKey('Crème brûlée!', params), core.derivePassphraseKey('Cre\u0300me bru\u0302le\u0301e!', params)]);
    expect(await core.keysEqual(composed, decomposed)).toBe(true);
    expect(await core.keysEqual(composed, await core.derivePassphraseKey('Creme brulee!', params))).toBe(false);
  });
});

describe('recovery keys', () => {
  const bytes = Uint8Array.from({ length: 16 }, (_, i) => i * 17 + 3);
  const text = core.recoveryKeyText(bytes);
  const body = text.slice(5);

  it('writes ZQRK and six groups and reads them back', () => {
    expect(text).toMatch(/^ZQRK-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z]{5}-[0-9A-Z][0-9A-Z*~$=]$/);
    for (let i = 0; i < 20; i++) {
      const random = core.newRecoveryKey();
      expect(core.parseRecoveryKey(core.recoveryKeyText(random))).toEqual(random);
    }
    for (const edge of [new Uint8Array(16), new Uint8Array(16).fill(255)]) expect(core.parseRecoveryKey(core.recoveryKeyText(edge))).toEqual(edge);
  });

  // A text whose symbols are all legal but that a reader would type differently.
  const lookAlike = core.recoveryKeyText(Uint8Array.from([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x21]));
  const accepted: [string, string, Uint8Array][] = [
    ['lower case', text.toLowerCase(), bytes],
    ['spaces for hyphens', text.replace(/-/g, ' '), bytes],
    ['no separators', text.replace(/-/g, ''), bytes],
    ['without ZQRK', body, bytes],
    ['O for 0, I and L for 1', lookAlike.replace(/0/g, 'O').replace('1', 'I').replace(/1/g, 'l'), core.parseRecoveryKey(lookAlike)],
  ];
  it.each(accepted)('accepts %s', (_name, typed, expected) => {
    expect(core.parseRecoveryKey(typed)).toEqual(expected);
  });

  const changed = (at: number) => {
    const symbols = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
    const chars = text.split('');
    chars[at] = symbols[(symbols.indexOf(chars[at]) + 1) % 32];
    return chars.join('');
  };
  const refused: [string, string, string][] = [
    ['one symbol changed', changed(12), 'The recovery key has a typo'],
    ['another symbol changed', changed(30), 'The recovery key has a typo'],
    ['a symbol missing', text.slice(0, -1), 'A recovery key has 27 characters after ZQRK'],
    ['another prefix', 'ABCD' + text.slice(4), 'A recovery key has 27 characters after ZQRK'],
    ['a U among the symbols', 'ZQRK-U' + text.slice(6), 'The recovery key has a character that is not allowed'],
    ['a symbol outside both alphabets', text.slice(0, -1) + '#', 'The recovery key has a character that is not allowed'],
    ['a value past 128 bits', 'ZQRK-80000-00000-00000-00000-00000-00', 'The recovery key is out of range'],
    ['an empty text', '', 'A recovery key has 27 characters after ZQRK'],
  ];
  it.each(refused)('refuses %s', async (_name, typed, message) => {
    expect(await refusal(() => core.parseRecoveryKey(typed))).toEqual({ code: 'bad-recovery-key', message });
  });

  it('derives a wrapping key that differs with each recovery key', async () => {
    const other = bytes.slice();
    other[15] ^= 1;
    const [a, b, c] = await Promise.all([core.deriveRecoveryWrappingKey(bytes), core.deriveRecoveryWrappingKey(bytes.slice()), core.deriveRecoveryWrappingKey(other)]);
    expect(a.extractable).toBe(false);
    expect(await core.keysEqual(a, b)).toBe(true);
    expect(await core.keysEqual(a, c)).toBe(false);
  });
});

describe('rosters', () => {
  const entry = (userId: string) => ({ userId, publicKey: alice.publicKey });
  const many = (n: number) => Array.from({ length: n }, (_, i) => entry(`user-${i}`));

  it('seals 1,000 entries and refuses 1,001 or none', async () => {
    const sealed = await core.sealRoster(wsKey, 'ws', 1, many(1000));
    expect(await core.openRoster(wsKey, 'ws', 1, sealed)).toHaveLength(1000);
    expect(await refusal(() => core.sealRoster(wsKey, 'ws', 1, many(1001)))).toEqual({ code: 'bad-input', message: 'Invalid roster size' });
    expect(await refusal(() => core.sealRoster(wsKey, 'ws', 1, []))).toEqual({ code: 'bad-input', message: 'Invalid roster size' });
  });

  it('refuses a person listed twice and an entry without a public key', async () => {
    expect(await refusal(() => core.sealRoster(wsKey, 'ws', 1, [entry('a'), entry('b'), entry('a')]))).toEqual({ code: 'bad-input', message: 'Duplicate roster entry' });
    expect(await refusal(() => core.sealRoster(wsKey, 'ws', 1, [{ userId: 'a' } as core.RosterEntry]))).toEqual({ code: 'bad-format', message: 'Invalid roster entry' });
  });

  it('orders entries by code units, not by locale', () => {
    expect(core.rosterEntries(['é', 'b', 'B', 'a', '\u{1F600}', '\uFF5E'].map(entry)).map((e) => e.userId)).toEqual(['B', 'a', 'b', 'é', '\u{1F600}', '\uFF5E']);
  });

  const readCases: [string, Uint8Array, string][] = [
    ['bytes that are not UTF-8', Uint8Array.of(0x5b, 0xff, 0x5d), 'Invalid record'],
    ['text that is not JSON', utf8('[{'), 'Invalid record'],
    ['an object', utf8('{}'), 'Invalid roster'],
    ['an entry without a user id', utf8('[{"publicKey":"AAAA"}]'), 'Invalid roster entry'],
  ];
  it.each(readCases)('refuses on reading %s', async (_name, plain, message) => {
    const record = await core.sealRecord(wsKey, core.rosterLabel('ws', 1), plain);
    expect(await refusal(() => core.openRoster(wsKey, 'ws', 1, record))).toEqual({ code: 'bad-format', message });
  });

  it('refuses on reading an array of 1,001 entries', async () => {
    const record = await core.sealRecord(wsKey, core.rosterLabel('ws', 1), utf8(JSON.stringify(many(1001))));
    expect(await refusal(() => core.openRoster(wsKey, 'ws', 1, record))).toEqual({ code: 'bad-format', message: 'Invalid roster' });
  });

  it('refuses an admission sealed for one person but naming another', async () => {
    const record = await core.sealRecord(wsKey, core.admissionLabel('ws', 1, 'bob'), utf8(JSON.stringify(entry('eve'))));
    expect(await refusal(() => core.openAdmission(wsKey, 'ws', 1, 'bob', record))).toEqual({ code: 'bad-format', message: 'Admission for another person' });
  });
});

describe('key hashes and the probe', () => {
  it('hashes a key per workspace and epoch, and compares only 32-byte hashes', async () => {
    const hash = await core.epochKeyHash('ws', 2, wsKey);
    expect(await core.epochKeyHash('ws', 2, rawWsKey)).toEqual(hash);
    expect(await core.epochKeyHash('ws', 3, rawWsKey)).not.toEqual(hash);
    expect(await core.epochKeyHash('ws2', 2, rawWsKey)).not.toEqual(hash);
    expect(core.keyHashesEqual(hash, hash.slice())).toBe(true);
    const last = hash.slice();
    last[31] ^= 0x80;
    expect(core.keyHashesEqual(hash, last)).toBe(false);
    expect(core.keyHashesEqual(hash.subarray(0, 31), hash.subarray(0, 31))).toBe(false);
  });

  it('leaves the raw key it was given as it was', async () => {
    const raw = rawWsKey.slice();
    await core.epochKeyHash('ws', 2, raw);
    expect(raw).toEqual(rawWsKey);
  });

  it('tells equal keys from different ones, and a key that cannot encrypt from either', async () => {
    const copy = await crypto.subtle.importKey('raw', rawWsKey.slice(), 'AES-GCM', false, ['encrypt', 'decrypt']);
    const decryptOnly = await crypto.subtle.importKey('raw', rawWsKey.slice(), 'AES-GCM', false, ['decrypt']);
    expect(await core.keysEqual(wsKey, copy)).toBe(true);
    expect(await core.keysEqual(wsKey, otherKey)).toBe(false);
    expect(await core.keysEqual(decryptOnly, wsKey)).toBe(false);
  });

  it('fingerprints a public key and shows the first half in groups', async () => {
    const fingerprint = await core.keyFingerprint(alice.publicKey);
    expect(fingerprint).toMatch(/^[0-9a-f]{40}$/);
    expect(core.fingerprintDisplay(fingerprint)).toBe(fingerprint.slice(0, 20).toUpperCase().replace(/(.{4})(?!$)/g, '$1 '));
  });
});
