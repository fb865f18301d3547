// Starts the data worker's script as a module worker.
import type { WorkerLike } from './worker-connection';

export function createDataWorker(): WorkerLike {
  return new Worker(new URL('../worker/entry.ts', import.meta.url), { type: 'module', name: 'norvane-data' });
}
