// Tabs over one store for tests: each tab's document applies what is stored and writes its own updates, and Web
// Locks are a queue per name.
import * as Y from 'yjs';
import type { NumberingPort, WithLock } from '../numbering';

export function fakeLocks(): WithLock {
  const tails = new Map<string, Promise<unknown>>();
  return (name, work) => {
    const previous = tails.get(name) ?? Promise.resolve();
    const run = previous.then(work, work);
    tails.set(
      name,
      run.catch(() => undefined),
    );
    return run;
  };
}

const tick = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function fakeStore() {
  const updates: Uint8Array[] = [];
  return {
    updates,
    /** A port for one tab's document; every call waits a turn, as a real store would. */
    port(doc: Y.Doc, withLock: WithLock): NumberingPort {
      return {
        withLock,
        async applyStored() {
          await tick();
          for (const update of updates) Y.applyUpdate(doc, update, 'storage');
        },
        async store() {
          await tick();
          updates.push(Y.encodeStateAsUpdate(doc));
          return true;
        },
      };
    },
  };
}
