import { describe, expect, it } from 'vitest';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import * as Y from 'yjs';
import { createPresence, PRESENCE_SEND_MS } from './presence';
import { ManualClock } from './testing/manual-clock';

function setup() {
  const clock = new ManualClock();
  const awareness = new Awareness(new Y.Doc());
  const sent: number[][] = [];
  const remote = { remote: true };
  const presence = createPresence(awareness, (clients) => sent.push(clients), clock, remote);
  /** Another client's state arriving from the server. */
  const others = new Map<number, Awareness>();
  const hear = (state: unknown, clientId: number) => {
    let other = others.get(clientId);
    if (!other) {
      const doc = new Y.Doc();
      doc.clientID = clientId;
      others.set(clientId, (other = new Awareness(doc)));
    }
    other.setLocalState(state as Record<string, unknown> | null);
    applyAwarenessUpdate(awareness, encodeAwarenessUpdate(other, [clientId]), remote);
  };
  return { clock, awareness, sent, presence, hear };
}

describe('presence', () => {
  it('sends a burst of own changes once, after 100 ms, and a leave at once', () => {
    const { clock, awareness, sent, presence } = setup();
    presence.join({ userId: 'u1' });
    awareness.setLocalStateField('cursor', 1);
    awareness.setLocalStateField('cursor', 2);
    expect(sent).toEqual([]);
    clock.advance(PRESENCE_SEND_MS);
    expect(sent).toEqual([[awareness.clientID]]);
    presence.join({ userId: 'u1' });
    presence.leave();
    expect(sent).toHaveLength(2);
    clock.advance(PRESENCE_SEND_MS);
    expect(sent).toHaveLength(2);
    expect(awareness.getLocalState()).toBeNull();
  });

  it('lists the other clients that name a user, sorted, and changes only when that list does', () => {
    const { sent, presence, hear } = setup();
    const seen: unknown[] = [];
    presence.states.subscribe((list) => seen.push(list));
    hear({ user: { userId: 'b' } }, 30);
    hear({ user: { userId: 'a' } }, 10);
    hear({ user: { userId: '' } }, 20);
    hear({ cursor: 5 }, 40);
    hear({ user: { userId: 'a' }, cursor: 9 }, 10);
    expect(presence.states.get()).toEqual([{ clientId: 10, userId: 'a' }, { clientId: 30, userId: 'b' }]);
    expect(seen).toHaveLength(2);
    // Other clients' states are never sent back.
    expect(sent).toEqual([]);
  });
});
