// Other people on a document, as the editor's carets and the canvas's pointers draw them: the document's awareness
// (which the host may replace when the document's provider is attached again), the person's own user id, and how
// each user is shown. Awareness states carry only the user id and positions; names and colours are looked up here,
// so that an encrypted page sends nothing readable beside its sealed document.
import type { Awareness } from 'y-protocols/awareness';
import type { Observable } from '../../documents/observable';

export interface PresencePerson {
  name: string;
  /** A CSS colour in the "#rrggbb" form. */
  color: string;
}

export interface DocPresence {
  /** The document's awareness, null while the document has no provider. */
  readonly awareness: Observable<Awareness | null>;
  /** The person's own user id: their states, from any tab, are not drawn. */
  readonly userId: string;
  /** How a user id is shown; a new lookup when the names change. */
  readonly people: Observable<(userId: string) => PresencePerson>;
}

export interface OtherState {
  clientId: number;
  userId: string;
  state: Record<string, unknown>;
}

/** The states of other people: not this client, naming a user who is not the person. */
export function otherStates(awareness: Awareness, ownUserId: string): OtherState[] {
  const others: OtherState[] = [];
  for (const [clientId, state] of awareness.getStates()) {
    if (clientId === awareness.clientID || !state) continue;
    const userId = (state as { user?: { userId?: unknown } }).user?.userId;
    if (typeof userId === 'string' && userId && userId !== ownUserId) others.push({ clientId, userId, state });
  }
  return others;
}

interface AwarenessChange {
  added: number[];
  updated: number[];
  removed: number[];
}

/**
 * Calls `listener` with the awareness followed now whenever it is replaced or another client's state changes.
 * This client's own changes are left out: a caret or pointer that moves must not redraw the others.
 */
export function watchOthers(presence: DocPresence, listener: (awareness: Awareness | null) => void): () => void {
  let current: Awareness | null = null;
  const onChange = ({ added, updated, removed }: AwarenessChange) => {
    const own = current?.clientID;
    if ([...added, ...updated, ...removed].some((clientId) => clientId !== own)) listener(current);
  };
  const follow = (next: Awareness | null) => {
    if (next === current) return;
    current?.off('change', onChange);
    current = next;
    current?.on('change', onChange);
    listener(current);
  };
  follow(presence.awareness.get());
  const stop = presence.awareness.subscribe(follow);
  return () => {
    stop();
    current?.off('change', onChange);
    current = null;
  };
}
