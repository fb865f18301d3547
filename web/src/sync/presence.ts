// Who else has a document open: the provider's awareness, reduced to the other clients that name a user. Only this
// client's own state is sent, at most every 100 ms (a burst of changes goes as one message), except that leaving is
// sent at once so that others do not see a ghost. Other clients' states are never echoed: the server accepts a
// state only from the user its ticket names.
import type { Awareness } from 'y-protocols/awareness';
import { observable, type Observable } from '../documents/observable';
import type { SyncClock } from './sync-clock';

export const PRESENCE_SEND_MS = 100;

export interface PresenceState {
  clientId: number;
  userId: string;
}

export interface Presence {
  readonly awareness: Awareness;
  join(user: { userId: string }): void;
  leave(): void;
  readonly states: Observable<PresenceState[]>;
  destroy(): void;
}

interface AwarenessChange {
  added: number[];
  updated: number[];
  removed: number[];
}

/** `send` gets the client ids whose current states go out in one message. */
export function createPresence(awareness: Awareness, send: (clients: number[]) => void, clock: SyncClock, remoteOrigin: unknown): Presence {
  const own = awareness.clientID;
  const states = observable<PresenceState[]>([]);
  let key = '[]';
  let timer: unknown = null;

  function readStates(): void {
    const list: PresenceState[] = [];
    for (const [clientId, state] of awareness.getStates()) {
      const userId = (state as { user?: { userId?: unknown } } | null)?.user?.userId;
      if (clientId !== own && typeof userId === 'string' && userId) list.push({ clientId, userId });
    }
    list.sort((a, b) => a.clientId - b.clientId);
    const next = JSON.stringify(list);
    if (next === key) return;
    key = next;
    states.set(list);
  }

  const onUpdate = ({ added, updated, removed }: AwarenessChange, origin: unknown) => {
    if (origin === remoteOrigin) return;
    const mine = [...added, ...updated, ...removed].includes(own);
    if (!mine) return;
    if (awareness.getLocalState() === null) {
      if (timer !== null) clock.clearTimeout(timer);
      timer = null;
      send([own]);
      return;
    }
    if (timer !== null) return;
    timer = clock.setTimeout(() => {
      timer = null;
      send([own]);
    }, PRESENCE_SEND_MS);
  };

  awareness.on('change', readStates);
  awareness.on('update', onUpdate);
  readStates();

  return {
    awareness,
    states,
    join({ userId }) {
      if (awareness.getLocalState() === null) awareness.setLocalState({ user: { userId } });
      else awareness.setLocalStateField('user', { userId });
    },
    leave() {
      awareness.setLocalState(null);
    },
    destroy() {
      if (timer !== null) clock.clearTimeout(timer);
      awareness.off('change', readStates);
      awareness.off('update', onUpdate);
    },
  };
}
