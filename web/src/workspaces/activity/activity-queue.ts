// What an agent did to a document, played back by the document's open views. Every open document has a queue: a
// message is played at once by an attached view, waits a short while for one to attach (a canvas that is still
// opening), and is dropped after that. A hidden tab ignores messages: nobody would see them.

/** The part of an activity message a view reads: who acted and the elements and blocks touched. */
export interface PlayedActivity {
  key: string;
  label: string;
  steps: readonly PlayedStep[];
}

export interface PlayedStep {
  k: string;
  ids?: readonly string[];
  blocks?: readonly string[];
  /** Boxes [x, y, w, h] of deleted elements, one per id. */
  rects?: readonly (readonly number[])[];
  /** For a removal: the block the removed ones stood after, null at the top. */
  after?: string | null;
}

export interface ActivityPlayer {
  play(message: PlayedActivity): void;
}

export interface ActivityQueue {
  push(message: PlayedActivity): void;
  /** Gives the detach. Messages still waiting are played now. */
  attach(player: ActivityPlayer): () => void;
}

export const WAIT_FOR_VIEW_MS = 1500;

export interface QueueEnv {
  hidden(): boolean;
  now(): number;
}

const browserEnv: QueueEnv = {
  hidden: () => typeof document !== 'undefined' && document.visibilityState === 'hidden',
  now: () => Date.now(),
};

export function createActivityQueue(env: QueueEnv = browserEnv): ActivityQueue {
  const players = new Set<ActivityPlayer>();
  let waiting: { message: PlayedActivity; at: number }[] = [];
  const playAll = (message: PlayedActivity) => {
    for (const player of [...players]) {
      // One view that fails to draw never keeps the others from showing it.
      try {
        player.play(message);
      } catch {
        /* ignored */
      }
    }
  };
  return {
    push(message) {
      if (env.hidden()) return;
      if (players.size > 0) playAll(message);
      else {
        const now = env.now();
        waiting = waiting.filter((item) => now - item.at <= WAIT_FOR_VIEW_MS);
        waiting.push({ message, at: now });
      }
    },
    attach(player) {
      players.add(player);
      const now = env.now();
      const fresh = waiting.filter((item) => now - item.at <= WAIT_FOR_VIEW_MS);
      waiting = [];
      for (const item of fresh) playAll(item.message);
      return () => {
        players.delete(player);
      };
    },
  };
}

interface Registered {
  queue: ActivityQueue;
  holders: number;
}

const open = new Map<string, Registered>();

/** The queue of an open document, made on first use; `release` forgets it when its last holder lets go. */
export function holdActivityQueue(docName: string, env?: QueueEnv): { queue: ActivityQueue; release: () => void } {
  let entry = open.get(docName);
  if (!entry) {
    entry = { queue: createActivityQueue(env), holders: 0 };
    open.set(docName, entry);
  }
  entry.holders += 1;
  const held = entry;
  let released = false;
  return {
    queue: held.queue,
    release: () => {
      if (released) return;
      released = true;
      held.holders -= 1;
      if (held.holders === 0 && open.get(docName) === held) open.delete(docName);
    },
  };
}

/** Hands a message to this tab's views of a document; nothing when the document is not open. */
export function pushLocalActivity(docName: string, message: PlayedActivity): void {
  open.get(docName)?.queue.push(message);
}
