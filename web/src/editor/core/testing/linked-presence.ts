// People on one document in memory: each has a copy of the document kept in step with the others, an awareness
// behind the sync layer's own presence wrapper, and the presence the page screen hands to the editor and the canvas.
// What one person's presence sends reaches the others when the test advances the clock past the send interval.
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { observable, type WritableObservable } from '../../../documents/observable';
import { createPresence, PRESENCE_SEND_MS, type Presence } from '../../../sync/presence';
import { ManualClock } from '../../../sync/testing/manual-clock';
import type { DocPresence, PresencePerson } from '../doc-presence';

export interface LinkedPerson {
  doc: Y.Doc;
  awareness: Awareness;
  presence: Presence;
  view: DocPresence & { awareness: WritableObservable<Awareness | null>; people: WritableObservable<(userId: string) => PresencePerson> };
}

const REMOTE = { remote: true };

/** The names shown for user ids, in a colour of their own. */
export function lookup(names: Record<string, string>): (userId: string) => PresencePerson {
  const color = (userId: string) => [...userId].reduce((hash, char) => (hash * 31 + char.charCodeAt(0)) % 0x1000000, 7);
  return (userId) => ({ name: names[userId] ?? 'Someone', color: '#' + color(userId).toString(16).padStart(6, '0') });
}

export function linkedPeople(userIds: string[], names: Record<string, string>, first: (doc: Y.Doc) => void = () => {}) {
  const clock = new ManualClock();
  const people: LinkedPerson[] = [];
  const origin = new Y.Doc();
  first(origin);
  for (const userId of userIds) {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(origin));
    const awareness = new Awareness(doc);
    awareness.setLocalState(null);
    const send = (clients: number[]) => {
      const update = encodeAwarenessUpdate(awareness, clients);
      for (const other of people) if (other.awareness !== awareness) applyAwarenessUpdate(other.awareness, update, REMOTE);
    };
    const presence = createPresence(awareness, send, clock, REMOTE);
    const view = { awareness: observable<Awareness | null>(null), userId, people: observable(lookup(names)) };
    people.push({ doc, awareness, presence, view });
  }
  for (const person of people) {
    person.doc.on('update', (update: Uint8Array, from: unknown) => {
      if (from === REMOTE) return;
      for (const other of people) if (other !== person) Y.applyUpdate(other.doc, update, REMOTE);
    });
  }
  /** The person joins as the page screen does: the awareness is handed on once joined. */
  const join = (person: LinkedPerson) => {
    person.presence.join({ userId: person.view.userId });
    person.view.awareness.set(person.awareness);
  };
  const deliver = () => clock.advance(PRESENCE_SEND_MS);
  const destroy = () =>
    people.forEach((person) => {
      person.presence.destroy();
      person.awareness.destroy();
    });
  return { people, join, deliver, destroy };
}
