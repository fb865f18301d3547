// Exclusive locks by name shared by the "tabs" of one test, as Web Locks are across the tabs of an origin.
import type { WithLock } from '../../documents/workspace-registry';

export function lockHub(): WithLock {
  const tails = new Map<string, Promise<unknown>>();
  return (name, work) => {
    const run = (tails.get(name) ?? Promise.resolve()).then(work, work);
    tails.set(name, run.catch(() => undefined));
    return run;
  };
}
