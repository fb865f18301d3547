import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import WebSocket from 'ws';
import * as Y from 'yjs';
import { MAX_FRAME_BYTES } from './sync-socket';
import { ManualClock, startSyncWorld, SyncStore, type SyncWorld } from './testing/sync-fixture';

let world: SyncWorld;
beforeEach(async () => {
  world = await startSyncWorld();
});
afterEach(async () => {
  vi.restoreAllMocks();
  await world.close();
});

const names = () => ({
  index: `ws:${world.workspaceId}:index`,
  page: (id: string) => `ws:${world.workspaceId}:page:${id}`,
  user: (id: string) => `ws:${world.workspaceId}:user:${id}`,
});
const text = (doc: Y.Doc) => doc.getText('t').toString();
const waitUntil = (check: () => void, timeout = 10_000) => vi.waitFor(check, { timeout, interval: 20 });

describe('a sync connection against the server', () => {
  it('carries a page both ways, clears its dirty mark on the acknowledgement and reads "synced"', async () => {
    const owner = await world.signUp('a@example.test');
    const one = world.client(owner);
    const two = world.client(owner);
    const n = names();
    const [a, b] = await Promise.all([one.docs.open(n.index), two.docs.open(n.index)]);
    const [pa, pb] = await Promise.all([one.docs.open(n.page('p')), two.docs.open(n.page('p'))]);
    pa.doc.getText('t').insert(0, 'from one');
    expect(one.sync.pending.get()).toBe(1);
    await waitUntil(() => expect(text(pb.doc)).toBe('from one'));
    pb.doc.getText('t').insert(0, 'two and ');
    await waitUntil(() => expect(text(pa.doc)).toBe('two and from one'));
    await waitUntil(() => expect([one.sync.status.get(), two.sync.status.get()]).toEqual(['synced', 'synced']));
    expect(one.sync.pending.get()).toBe(0);
    expect(await one.store.getMeta(`sync.dirty:${world.workspaceId}`)).toEqual([]);
    // The server's change reached the store of "one" as a stored change, not as a local edit.
    expect(await one.docs.flush()).toBe(true);
    expect(text(one.store.stored(n.page('p')))).toBe('two and from one');
    expect(await one.sync.whenSynced(n.page('p'), 1000)).toBe(true);
    [a, b, pa, pb].forEach((handle) => handle.release());
  });

  it('sends a frame of exactly the limit and refuses one byte more, listing the document', async () => {
    const owner = await world.signUp('b@example.test');
    const client = world.client(owner);
    const n = names();
    await client.docs.open(n.index);
    await client.sync.whenSynced(n.index, 5000);
    const fits = await client.docs.open(n.page('fits'));
    const over = await client.docs.open(n.page('over'));
    await Promise.all([client.sync.whenSynced(n.page('fits'), 5000), client.sync.whenSynced(n.page('over'), 5000)]);
    fits.doc.getText('t').insert(0, 'x'.repeat(insertFor(fits.doc, n.page('fits'), MAX_FRAME_BYTES)));
    over.doc.getText('t').insert(0, 'x'.repeat(insertFor(over.doc, n.page('over'), MAX_FRAME_BYTES + 1)));
    await waitUntil(() => expect(client.sync.errors.get()).toEqual([n.page('over')]));
    await waitUntil(() => expect(world.server.sync.state(n.page('fits'))?.length ?? 0).toBeGreaterThan(8_000_000), 20_000);
    await waitUntil(() => expect(client.sync.pending.get()).toBe(1));
    expect(client.sync.status.get()).toBe('error');
    expect(world.server.sync.state(n.page('over'))).toBeNull();
  }, 60_000);

  it('counts a viewer\'s page edit as unsaveable, not pending, and still syncs their user document', async () => {
    const owner = await world.signUp('owner@example.test');
    const reader = await world.signUp('viewer@example.test');
    world.addMember(reader.userId, 'viewer');
    const client = world.client(reader, { viewer: true });
    const n = names();
    await client.docs.open(n.index);
    await client.sync.whenSynced(n.index, 5000);
    const page = await client.docs.open(n.page('p'));
    const user = await client.docs.open(n.user(reader.userId));
    await client.sync.whenSynced(n.page('p'), 5000);
    page.doc.getText('t').insert(0, 'not mine to write');
    user.doc.getText('t').insert(0, 'my favourites');
    await waitUntil(() => expect(text(world.server.sync.doc(n.user(reader.userId)) as Y.Doc)).toBe('my favourites'));
    await waitUntil(() => expect([client.sync.pending.get(), client.sync.unsaveable.get()]).toEqual([0, 1]));
    expect(world.server.sync.state(n.page('p'))).toBeNull();
    expect(owner.userId).not.toBe(reader.userId);
  });

  it('makes a page the server calls sealed sealed, and clears its dirty mark', async () => {
    const owner = await world.signUp('c@example.test');
    const n = names();
    world.server.state.sync.sealed.add(n.page('secret'));
    const client = world.client(owner);
    await client.docs.open(n.index);
    await client.sync.whenSynced(n.index, 5000);
    const page = await client.docs.open(n.page('secret'));
    page.doc.getText('t').insert(0, 'hidden');
    await waitUntil(() => expect(client.sync.sealed.isSealed(n.page('secret'))).toBe(true));
    await waitUntil(() => expect(client.sync.pending.get()).toBe(0));
    expect(client.sync.presence(n.page('secret'))).toBeNull();
    // A sealed page's later edits are not marked either: they travel in its sealed form.
    page.doc.getText('t').insert(0, 'more ');
    expect(client.sync.pending.get()).toBe(0);
    expect(world.server.sync.state(n.page('secret'))).toBeNull();
  });

  it('attaches a page only once the index has synced, so an encrypted node\'s plain page is never sent', async () => {
    const owner = await world.signUp('j@example.test');
    const n = names();
    const index = new Y.Doc();
    const node = new Y.Map<unknown>();
    index.getMap('nodes').set('x', node);
    node.set('kind', 'page');
    node.set('parentId', null);
    node.set('encrypted', true);
    world.server.sync.change(n.index, Y.encodeStateAsUpdate(index));
    const client = world.client(owner);
    // The page is open (and edited) before the index: it must wait.
    const page = await client.docs.open(n.page('x'));
    page.doc.getText('t').insert(0, 'plain secret');
    await client.docs.open(n.index);
    expect(await client.sync.whenSynced(n.index, 5000)).toBe(true);
    await waitUntil(() => expect(client.sync.sealed.isSealed(n.page('x'))).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(client.sync.presence(n.page('x'))).toBeNull();
    expect(world.server.sync.state(n.page('x'))).toBeNull();
    expect(client.sync.pending.get()).toBe(0);
  });

  it('skips a refused document and tells; a membership change closes with 4001', async () => {
    const owner = await world.signUp('d@example.test');
    const outsider = await world.signUp('e@example.test');
    const denied: string[] = [];
    const n = names();
    const stranger = world.client(outsider, { onAccessDenied: (name) => denied.push(name) });
    await stranger.docs.open(n.index);
    await waitUntil(() => expect(denied).toEqual([n.index]));
    expect(await stranger.sync.whenSynced(n.index, 100)).toBe(false);

    let changed = 0;
    const member = world.client(owner, { onMembershipChanged: () => changed++ });
    await member.docs.open(n.index);
    await member.sync.whenSynced(n.index, 5000);
    world.server.sync.setRole(world.workspaceId, owner.userId, 'editor');
    await waitUntil(() => expect(changed).toBe(1));
  });

  it('shares one ticket request between the documents of 30 seconds', async () => {
    const owner = await world.signUp('f@example.test');
    const client = world.client(owner);
    const n = names();
    await client.docs.open(n.index);
    await client.sync.whenSynced(n.index, 5000);
    await Promise.all(['a', 'b', 'c'].map((id) => client.docs.open(n.page(id))));
    await Promise.all(['a', 'b', 'c'].map((id) => client.sync.whenSynced(n.page(id), 5000)));
    expect(world.server.requests.filter((r) => r.path === '/api/v1/sync/ticket')).toHaveLength(1);
  });

  it('keeps an offline edit dirty and delivers it once the network is back', async () => {
    const owner = await world.signUp('g@example.test');
    const client = world.client(owner);
    const n = names();
    await client.docs.open(n.index);
    const page = await client.docs.open(n.page('p'));
    await client.sync.whenSynced(n.page('p'), 5000);
    client.env.set('offline');
    expect(client.sync.status.get()).toBe('offline');
    page.doc.getText('t').insert(0, 'written offline');
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(world.server.sync.state(n.page('p'))).toBeNull();
    expect(await client.store.getMeta(`sync.dirty:${world.workspaceId}`)).toEqual([n.page('p')]);
    client.env.set('online');
    await waitUntil(() => expect(text(world.server.sync.doc(n.page('p')) as Y.Doc)).toBe('written offline'));
    expect(await client.sync.settle(5000)).toBe(true);
  });

  it('never shows a presence whose user is not the one its ticket names', async () => {
    const owner = await world.signUp('h@example.test');
    const other = await world.signUp('i@example.test');
    world.addMember(other.userId, 'editor');
    const n = names();
    const watcher = world.client(owner);
    const peer = world.client(other);
    for (const client of [watcher, peer]) {
      await client.docs.open(n.index);
      await client.sync.whenSynced(n.index, 5000);
    }
    peer.sync.presence(n.index)!.join({ userId: other.userId });
    const seen = watcher.sync.presence(n.index)!;
    await waitUntil(() => expect(seen.states.get().map((s) => s.userId)).toEqual([other.userId]));

    // A client with the other user's ticket that claims to be the owner: the server drops its state.
    const forged = await forgeAwareness(world, other.token, n.index, owner.userId);
    const heard: string[][] = [];
    seen.states.subscribe((list) => heard.push(list.map((s) => s.userId)));
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(heard.flat()).not.toContain(owner.userId);
    forged.close();
  });
});

describe('a sync connection refusing tickets', () => {
  it.each([
    [401, 'unauthorized'],
    [403, 'unauthorized'],
    [426, 'tooOld'],
  ])('a ticket answer %i reads %s and schedules no reconnect until retry', async (code, status) => {
    const owner = await world.signUp(`t${code}@example.test`);
    const clock = new ManualClock();
    world.server.faults.add({ path: '/api/v1/sync/ticket', status: code });
    const client = world.client(owner, { clock });
    const n = names();
    await client.docs.open(n.index);
    await waitUntil(() => expect(client.sync.status.get()).toBe(status));
    clock.advance(120_000);
    expect(world.server.requests.filter((r) => r.path === '/api/v1/sync/ticket')).toHaveLength(1);
    client.sync.retry();
    await waitUntil(() => expect(client.sync.status.get()).toBe('synced'));
  });

  it('a failing ticket (500) reconnects after the back-off', async () => {
    const owner = await world.signUp('t500@example.test');
    const clock = new ManualClock();
    world.server.faults.add({ path: '/api/v1/sync/ticket', status: 500 });
    const client = world.client(owner, { clock });
    const n = names();
    await client.docs.open(n.index);
    await waitUntil(() => expect(clock.pending()).toContain(1000));
    clock.advance(1000);
    await waitUntil(() => expect(client.sync.status.get()).toBe('synced'));
    expect(world.server.requests.filter((r) => r.path === '/api/v1/sync/ticket')).toHaveLength(2);
  });
});

describe('a hidden tab', () => {
  it('keeps the background pass going for 59 seconds, pauses it at 60 and wakes it when visible', async () => {
    const owner = await world.signUp('hidden@example.test');
    const clock = new ManualClock();
    const store = new SyncStore();
    const client = world.client(owner, { clock, store });
    const n = names();
    await client.docs.open(n.index);
    await client.sync.whenSynced(n.index, 5000);
    await waitUntil(() => expect(client.sync.progress.get()).toBeNull());
    const opened = vi.spyOn(client.docs, 'open');
    client.env.set('hidden');
    clock.advance(59_000);
    world.server.sync.change(n.page('a'), serverEdit('a'));
    client.sync.syncNow();
    await waitUntil(() => expect(opened).toHaveBeenCalledWith(n.page('a')));
    await waitUntil(() => expect(client.sync.progress.get()).toBeNull());
    clock.advance(1_000);
    world.server.sync.change(n.page('b'), serverEdit('b'));
    client.sync.syncNow();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(opened).not.toHaveBeenCalledWith(n.page('b'));
    client.env.set('visible');
    await waitUntil(() => expect(opened).toHaveBeenCalledWith(n.page('b')));
  });
});

function serverEdit(value: string): Uint8Array {
  const doc = new Y.Doc();
  doc.getText('t').insert(0, value);
  return Y.encodeStateAsUpdate(doc);
}

/** How many characters to insert so that the update's frame for `name` is exactly `frameBytes` long. */
function insertFor(doc: Y.Doc, name: string, frameBytes: number): number {
  const varLength = (n: number) => (n < 0x80 ? 1 : n < 0x4000 ? 2 : n < 0x200000 ? 3 : 4);
  const frame = (chars: number) => {
    const scratch = new Y.Doc();
    scratch.clientID = doc.clientID;
    Y.applyUpdate(scratch, Y.encodeStateAsUpdate(doc));
    let update: Uint8Array = new Uint8Array();
    scratch.on('update', (u: Uint8Array) => (update = u));
    scratch.getText('t').insert(0, 'x'.repeat(chars));
    const nameBytes = new TextEncoder().encode(name).length;
    // name, message type (sync), sync type (update), the update's length and bytes
    return varLength(nameBytes) + nameBytes + 1 + 1 + varLength(update.length) + update.length;
  };
  let chars = frameBytes - 100;
  for (let i = 0; i < 200; i++) {
    const size = frame(chars);
    if (size === frameBytes) return chars;
    chars += frameBytes - size;
  }
  throw new Error('no insert gives a frame of ' + frameBytes);
}

/** A raw socket that authenticates with `token` and announces a state in the name of `claimedUser`. */
async function forgeAwareness(world: SyncWorld, token: string, doc: string, claimedUser: string): Promise<WebSocket> {
  const ticket = ((await (await fetch(world.server.url + '/api/v1/sync/ticket', {
    method: 'POST',
    headers: { authorization: 'Bearer ' + token, 'content-type': 'application/json' },
    body: JSON.stringify({ contentVersion: 6 }),
  })).json()) as { ticket: string }).ticket;
  const socket = new WebSocket(world.server.url.replace(/^http/, 'ws') + '/api/sync');
  await new Promise((resolve) => socket.once('open', resolve));
  const bytes = (...parts: Uint8Array[]) => new Uint8Array(parts.flatMap((part) => [...part]));
  const varString = (value: string) => {
    const text = new TextEncoder().encode(value);
    return bytes(varUint(text.length), text);
  };
  socket.send(bytes(varString(doc), varUint(2), varUint(0), varString(ticket)));
  const state = JSON.stringify({ user: { userId: claimedUser } });
  const update = bytes(varUint(1), varUint(987654), varUint(1), varString(state));
  await new Promise((resolve) => setTimeout(resolve, 100));
  socket.send(bytes(varString(doc), varUint(1), varUint(update.length), update));
  return socket;
}

function varUint(value: number): Uint8Array {
  const out: number[] = [];
  while (value >= 0x80) {
    out.push((value & 0x7f) | 0x80);
    value >>>= 7;
  }
  out.push(value);
  return new Uint8Array(out);
}
