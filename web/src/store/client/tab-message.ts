// Messages between the tabs of one origin on the channel "quillbranch:db-rpc". Every message carries s, the sender's
// store id when it knows one; a message naming another store than the receiver's is foreign.
//
// | t          | fields             | sent by                  | meaning                                             |
// |------------|--------------------|--------------------------|-----------------------------------------------------|
// | "hello"    |                    | a newly opened tab       | announce; the owner checks, an evicted tab answers  |
// | "req"      | id, op, args       | a follower's client      | run op with args; sent once, again only when the    |
// |            |                    |                          | owner changes or says it never saw the id           |
// | "res"      | id, result | error | the owner's server       | the reply to req id                                 |
// | "ack"      | ids, missing?      | the owner's server       | these requests are running or answered; those in    |
// |            |                    |                          | missing were never seen (the follower resends them) |
// | "poll"     | ids                | a follower's client      | are these requests still alive? (no arguments sent) |
// | "owner"    |                    | a tab that became owner  | resend what is pending                              |
// | "check"    |                    | a follower               | check the store-id marker now                       |
// | "stepdown" |                    | a follower, stalled call | please give up ownership                            |
// | "evicted"  |                    | an evicted tab or owner  | the store was deleted by the browser                |
// | "links"    | workspaceId, seq   | the owner                | the link index of a workspace changed               |
//
// "ack", "poll" and "owner" exist so that a follower can tell a busy owner from a silent one without resending
// its arguments: a request is posted with its arguments once, and liveness travels as ids only.

import { DB_CHANNEL } from '../../model/names/channel-names';

interface Base {
  s?: string;
}

export type TabMessage = Base &
  (
    | { t: 'hello' }
    | { t: 'req'; id: string; op: string; args: unknown[] }
    | { t: 'res'; id: string; result: unknown }
    | { t: 'res'; id: string; error: string }
    | { t: 'ack'; ids: string[]; missing?: string[] }
    | { t: 'poll'; ids: string[] }
    | { t: 'owner' }
    | { t: 'check' }
    | { t: 'stepdown' }
    | { t: 'evicted' }
    | { t: 'links'; workspaceId: string; seq: number }
  );

export type TabMessageOf<T extends TabMessage['t']> = Extract<TabMessage, { t: T }>;

/** Foreign only when both sides know their store and the ids differ; a tab that knows none speaks for its origin. */
export function isForeign(message: TabMessage, storeId: string | undefined): boolean {
  return storeId !== undefined && message.s !== undefined && message.s !== storeId;
}

export function isTabMessage(value: unknown): value is TabMessage {
  return typeof value === 'object' && value !== null && typeof (value as { t?: unknown }).t === 'string';
}

let clientCounter = 0;

/** Time in base 36, six random base-36 digits and a per-page counter: unique across tabs without coordination. */
export function newClientId(now = Date.now()): string {
  const random = crypto.getRandomValues(new Uint32Array(1))[0] % 36 ** 6;
  return now.toString(36) + random.toString(36).padStart(6, '0') + (clientCounter++).toString(36);
}

export interface TabChannel {
  post(message: TabMessage): void;
  onMessage(listener: (message: TabMessage) => void): () => void;
  close(): void;
}

export function openTabChannel(name = DB_CHANNEL): TabChannel {
  const channel = new BroadcastChannel(name);
  const listeners = new Set<(message: TabMessage) => void>();
  channel.onmessage = (event: MessageEvent) => {
    if (!isTabMessage(event.data)) return;
    for (const listener of [...listeners]) listener(event.data);
  };
  return {
    post: (message) => channel.postMessage(message),
    onMessage(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    close() {
      listeners.clear();
      channel.close();
    },
  };
}
