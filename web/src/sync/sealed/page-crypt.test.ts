// Encrypting and decrypting pages against the real test server, with two devices of one member.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { sha256Hex } from '../../model/blob-ref';
import { openEntry } from '../e2ee-core';
import { LOAD_FAILED } from './crypt-steps';
import { decryptTargets, TOO_MANY_TO_DECRYPT, WAITING_TEXT } from './decrypt-targets';
import { encryptTargets, TOO_MANY_TO_ENCRYPT } from './encrypt-targets';
import { collectTargets, type Target } from './targets';
import { FakeKeyring, newKey } from './testing/bridge-fixture';
import { addNode, startCryptWorld, type CryptClient, type CryptWorld } from './testing/crypt-world';

let world: CryptWorld;
beforeEach(async () => {
  world = await startCryptWorld();
});
afterEach(async () => {
  await world.close();
});

const waitUntil = (check: () => void | Promise<void>, timeout = 15_000) => vi.waitFor(check, { timeout, interval: 25 });
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7, 7, 7]);
const PDF = new TextEncoder().encode('%PDF-1.7 a file');

async function devices(): Promise<{ a: CryptClient; b: CryptClient; key: CryptoKey }> {
  const user = await world.signUp('a@example.test');
  const key = await newKey();
  const ring = () => {
    const keyring = new FakeKeyring();
    keyring.keys.set(1, key);
    return keyring;
  };
  const a = await world.cryptClient(user, ring());
  const b = await world.cryptClient(user, ring());
  return { a, b, key };
}

/** A page with a picture and a file named inside a longer text, its files uploaded plain first. */
async function pageWithFiles(client: CryptClient, id: string, words: string) {
  addNode(client.index, id);
  const image = await sha256Hex(PNG);
  const file = await sha256Hex(PDF);
  await client.ctx.files.keep(new Blob([PNG], { type: 'image/png' }));
  await client.ctx.files.keep(new Blob([PDF], { type: 'application/pdf' }));
  await client.ctx.files.upload(image, client.files.get(image)!);
  const handle = await client.docs.open(client.name('page', id));
  const picture = new Y.XmlElement('image');
  picture.setAttribute('src', 'blob:' + image);
  const paragraph = new Y.XmlElement('paragraph');
  paragraph.insert(0, [new Y.XmlText(`${words} see blob:${file} here`)]);
  handle.doc.getXmlFragment('content').insert(0, [picture, paragraph]);
  expect(await client.sync.whenConfirmed(client.name('page', id), 10_000)).toBe(true);
  return { handle, image, file };
}

async function plainPages(client: CryptClient, ids: string[]): Promise<Target[]> {
  for (const id of ids) {
    addNode(client.index, id);
    const handle = await client.docs.open(client.name('page', id));
    handle.doc.getText('t').insert(0, 'words of ' + id);
    expect(await client.sync.whenConfirmed(client.name('page', id), 10_000)).toBe(true);
  }
  return ids.map((id) => ({ id, kind: 'page' }));
}

const calls = (route: string) => (world.server.state.sealed as { calls: { route: string; docs: { id: string }[] }[] }).calls.filter((call) => call.route === route);
const latin1 = (bytes: Uint8Array | null) => new TextDecoder('latin1').decode(bytes ?? new Uint8Array());

describe('encrypting and decrypting pages against the server', () => {
  it('seals a page\'s files and content, another device reads it, and decrypting brings it back plain', async () => {
    const { a, b, key } = await devices();
    const { handle, image, file } = await pageWithFiles(a, 'p1', 'secret-words');
    const mark = world.server.sealed.mark();
    const found = collectTargets(a.index, 'p1', { encrypted: false, withChildren: true });
    expect(await encryptTargets(a.ctx, found.targets)).toEqual({ total: 1, done: 1 });

    const sealedBlobs = [...(world.server.state.blobs as Map<string, unknown>).values()].filter((blob) => (blob as { sealed: string | null }).sealed === '1');
    expect(sealedBlobs).toHaveLength(2);
    const outer = world.server.sync.doc(a.name('epage', 'p1')) as Y.Doc;
    const refs = [...(outer.getMap('refs') as Y.Map<number>).keys()].sort();
    expect(refs).toEqual(sealedBlobs.map((blob) => 'blob:' + (blob as { hash: string }).hash).sort());
    const entries = (outer.getArray('entries') as Y.Array<Uint8Array>).toArray();
    expect(entries).toHaveLength(1);
    const snapshot = latin1((await openEntry(key, { docKind: 'epage', docId: 'p1' }, entries[0])).update);
    for (const ref of refs) expect(snapshot).toContain('e' + ref);
    expect(snapshot).toMatch(/see eblob:[0-9a-f]{64} here/);
    expect(snapshot).not.toContain('blob:' + image);
    expect(world.server.sync.state(a.name('page', 'p1'))).toBeNull();
    // Only the picture uploaded before encrypting is held plain.
    expect(world.server.sealed.scan(['secret-words', latin1(PDF)], { since: world.server.sealed.mark() }).map((place) => place.where)).toEqual([]);
    expect(world.server.sealed.scan([latin1(PNG)], { since: mark }).map((place) => place.where)).toEqual([`blob ${world.workspaceId}/${image}`]);

    // The other device reads the page through its bridge.
    await waitUntil(() => expect(b.index.getMap('nodes').get('p1')).toBeDefined());
    await waitUntil(() => expect((b.index.getMap('nodes').get('p1') as Y.Map<unknown>).get('encrypted')).toBe(true));
    const onB = await b.docs.open(b.name('page', 'p1'));
    await waitUntil(() => expect(onB.doc.getXmlFragment('content').toString()).toContain('secret-words'));
    // Edits after encrypting reach the server sealed only.
    const typed = world.server.sealed.mark();
    (onB.doc.getXmlFragment('content').get(1) as Y.XmlElement).insert(1, [new Y.XmlText(' typed-after')]);
    await waitUntil(() => expect(handle.doc.getXmlFragment('content').toString()).toContain('typed-after'));
    expect(world.server.sealed.scan(['typed-after'], { since: typed })).toEqual([]);

    const back = collectTargets(a.index, 'p1', { encrypted: true, withChildren: true });
    expect(await decryptTargets(a.ctx, back.targets)).toEqual({ total: 1, done: 1 });
    const plain = latin1(world.server.sync.state(a.name('page', 'p1')));
    expect(plain).toContain('blob:' + image);
    expect(plain).toContain(`see blob:${file} here`);
    expect(plain).toContain('typed-after');
    expect((a.index.getMap('nodes').get('p1') as Y.Map<unknown>).get('encrypted')).toBeUndefined();
    await waitUntil(() => expect(onB.doc.getXmlFragment('content').toString()).toContain('blob:' + image));
    expect(await a.store.getMeta('e2ee_sealed:' + a.name('epage', 'p1'))).toBeNull();
  }, 60_000);

  it('refuses 10,001 targets before any call', async () => {
    const { a } = await devices();
    const before = world.server.requests.length;
    const many: Target[] = Array.from({ length: 10_001 }, (_, i) => ({ id: 'p' + i, kind: 'page' }));
    expect(await encryptTargets(a.ctx, many)).toEqual({ total: 10_001, done: 0, error: TOO_MANY_TO_ENCRYPT });
    expect(await decryptTargets(a.ctx, many)).toEqual({ total: 10_001, done: 0, error: TOO_MANY_TO_DECRYPT });
    expect(world.server.requests.length).toBe(before);
  });

  it('writes no second snapshot when a failed encryption is tried again', async () => {
    const { a } = await devices();
    const targets = await plainPages(a, ['p1']);
    world.server.faults.add({ method: 'POST', path: /\/e2ee\/seal$/, status: 503, code: 'DOWN', message: 'Try later' });
    expect(await encryptTargets(a.ctx, targets)).toEqual({ total: 1, done: 0, error: 'Try later' });
    expect((a.index.getMap('nodes').get('p1') as Y.Map<unknown>).get('encrypted')).toBeUndefined();
    expect(await encryptTargets(a.ctx, targets)).toEqual({ total: 1, done: 1 });
    expect((world.server.sync.doc(a.name('epage', 'p1')) as Y.Doc).getArray('entries').length).toBe(1);
  }, 30_000);

  it('tells the server in batches of 500 and reports how far a failing run got', async () => {
    const { a } = await devices();
    const ids = Array.from({ length: 1001 }, (_, i) => 'n' + i);
    a.index.transact(() => ids.forEach((id) => addNode(a.index, id)));
    // Empty pages need no sealing, so only the server calls are worked here.
    const quick = { ...a.ctx, docs: { open: async (name: string) => ({ name, doc: new Y.Doc(), release: () => undefined }) }, whenSynced: async () => true };
    expect(await encryptTargets(quick, ids.map((id) => ({ id, kind: 'page' as const })))).toEqual({ total: 1001, done: 1001 });
    expect(calls('seal').map((call) => call.docs.length)).toEqual([500, 500, 1]);

    const targets = await plainPages(a, ['ok', 'slow']);
    const failing = { ...a.ctx, whenSynced: (name: string, ms: number) => (name.endsWith(':slow') ? Promise.resolve(false) : a.ctx.whenSynced(name, ms)) };
    expect(await encryptTargets(failing, targets)).toEqual({ total: 2, done: 1, error: LOAD_FAILED });
    expect((a.index.getMap('nodes').get('ok') as Y.Map<unknown>).get('encrypted')).toBe(true);
    expect((a.index.getMap('nodes').get('slow') as Y.Map<unknown>).get('encrypted')).toBeUndefined();
  }, 60_000);

  it('tells the server nothing while an entry waits for a newer key', async () => {
    const { a, b } = await devices();
    const targets = await plainPages(a, ['p1']);
    expect(await encryptTargets(a.ctx, targets)).toEqual({ total: 1, done: 1 });
    const page = await a.docs.open(a.name('page', 'p1'));
    await a.sync.sealed.whenReady(a.name('page', 'p1'));
    a.keyring.give(2, await newKey());
    page.doc.getText('t').insert(0, 'under the new key ');
    await a.sync.sealed.flush();
    await waitUntil(async () => expect((world.server.sync.doc(a.name('epage', 'p1')) as Y.Doc).getArray('entries').length).toBeGreaterThan(1));
    await waitUntil(() => expect((b.index.getMap('nodes').get('p1') as Y.Map<unknown> | undefined)?.get('encrypted')).toBe(true));
    expect(await decryptTargets(b.ctx, targets)).toEqual({ total: 1, done: 0, error: WAITING_TEXT });
    expect(calls('unseal/start')).toEqual([]);
  }, 30_000);

  it('asks one by one when a batch holds a page that is no longer sealed', async () => {
    const { a } = await devices();
    const targets = await plainPages(a, ['p1', 'p2']);
    expect(await encryptTargets(a.ctx, targets)).toEqual({ total: 2, done: 2 });
    // Someone else finished decrypting p2 meanwhile.
    (world.server.state.sync as { sealed: Set<string> }).sealed.delete(a.name('page', 'p2'));
    expect(await decryptTargets(a.ctx, targets)).toEqual({ total: 2, done: 2 });
    expect(calls('unseal/start').map((call) => call.docs.map((doc) => doc.id))).toEqual([['p1', 'p2'], ['p1'], ['p2']]);
    expect(calls('unseal/finish').map((call) => call.docs.map((doc) => doc.id))).toEqual([['p1']]);
    expect(latin1(world.server.sync.state(a.name('page', 'p1')))).toContain('words of p1');
    for (const id of ['p1', 'p2']) expect((a.index.getMap('nodes').get(id) as Y.Map<unknown>).get('encrypted')).toBeUndefined();
  }, 30_000);
});

