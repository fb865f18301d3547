// Five clients edit an index and three pages at random through a seeded relay that delays frames, lets frames of
// different documents overtake each other and cuts sockets; one client dies on the way. After healing, every live
// client holds exactly the server's documents, and whenever a client had nothing left unacknowledged, every edit it
// had made was already in the server's document.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { seededRandom } from '../testing/random';
import { createRelay } from './testing/relay-socket';
import { startSyncWorld, type SyncClient, type SyncWorld } from './testing/sync-fixture';
import type { DocHandle } from '../documents/doc-manager';

let world: SyncWorld | null = null;
afterEach(async () => {
  vi.restoreAllMocks();
  await world?.close();
  world = null;
});

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface Replica {
  client: SyncClient;
  handles: Map<string, DocHandle>;
  alive: boolean;
}

describe('sync convergence', () => {
  it.each([11, 4242, 1, 2, 3, 5, 7, 9])('holds for seed %i', async (seed) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const random = seededRandom(seed);
    world = await startSyncWorld();
    const owner = await world.signUp(`fuzz${seed}@example.test`);
    const relay = createRelay(random.next);
    const ws = world.workspaceId;
    const names = [`ws:${ws}:index`, `ws:${ws}:page:a`, `ws:${ws}:page:b`, `ws:${ws}:page:c`];
    const server = world.server.sync;
    const violations: string[] = [];

    /** On "nothing pending", each of the client's own edits must already be on the server. */
    const checkAcknowledged = (replica: Replica, at: string) => {
      for (const [name, handle] of replica.handles) {
        const stored = server.state(name);
        const serverClock = stored ? (Y.decodeStateVector(Y.encodeStateVectorFromUpdate(stored)).get(handle.doc.clientID) ?? 0) : 0;
        const ownClock = Y.decodeStateVector(Y.encodeStateVector(handle.doc)).get(handle.doc.clientID) ?? 0;
        if (ownClock > serverClock) violations.push(`${at}: ${name} has ${ownClock} of its own, the server ${serverClock}`);
      }
    };

    const replicas: Replica[] = [];
    for (let i = 0; i < 5; i++) {
      const client = world.client(owner, { WebSocketPolyfill: relay.Socket });
      const replica: Replica = { client, handles: new Map(), alive: true };
      for (const name of names) replica.handles.set(name, await client.docs.open(name));
      client.sync.pending.subscribe((count) => {
        if (count === 0 && replica.alive) checkAcknowledged(replica, `client ${i}`);
      });
      replicas.push(replica);
    }

    for (let step = 0; step < 150; step++) {
      const roll = random.next();
      const live = replicas.filter((replica) => replica.alive);
      if (roll < 0.04) {
        relay.dropAll();
      } else if (roll < 0.05 && live.length > 4) {
        // A client dies at once: no flush, no goodbye. What it saw acknowledged must still be on the server.
        const victim = random.pick(live);
        victim.alive = false;
        victim.client.sync.destroy();
      } else {
        const replica = random.pick(live);
        const name = random.pick(names);
        const doc = replica.handles.get(name)!.doc;
        if (name.endsWith(':index')) doc.getMap('settings').set('k' + random.int(5), step);
        else {
          const text = doc.getText('t');
          text.insert(random.int(text.length + 1), String.fromCharCode(97 + random.int(26)));
        }
      }
      if (random.next() < 0.3) await sleep(random.int(20));
    }

    // Healing: no more delays or cuts; every live client must settle on the server's documents.
    relay.setMaxDelay(0);
    const live = replicas.filter((replica) => replica.alive);
    // A client is synced once its own changes are acknowledged; what others sent last may still be on its way to it,
    // so the documents are compared inside the wait as well.
    await vi.waitFor(() => {
      for (const replica of live) {
        expect(replica.client.sync.status.get()).toBe('synced');
        expect(replica.client.sync.pending.get()).toBe(0);
      }
      for (const name of names) {
        const expected = server.doc(name) as Y.Doc;
        const want = name.endsWith(':index') ? expected.getMap('settings').toJSON() : expected.getText('t').toString();
        for (const replica of live) {
          const doc = replica.handles.get(name)!.doc;
          const have = name.endsWith(':index') ? doc.getMap('settings').toJSON() : doc.getText('t').toString();
          expect(have, name).toEqual(want);
          expect(clocks(doc), name).toEqual(clocks(docOf(server.state(name)!)));
        }
      }
    }, { timeout: 60_000, interval: 50 });
    expect(violations).toEqual([]);
  }, 120_000);
});

function clocks(doc: Y.Doc): [number, number][] {
  return [...Y.decodeStateVector(Y.encodeStateVector(doc))].sort((a, b) => a[0] - b[0]);
}

function docOf(state: Uint8Array): Y.Doc {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, state);
  return doc;
}
