// The data worker: a dedicated module worker, one per store, started by the tab that owns the store.

/// <reference lib="webworker" />
import type { WorkerEvent } from '../protocol';
import { createSearchIndexer } from '../search/search-indexer';
import { DataWorker } from './data-worker';
import { dispatch } from './dispatch';
import { createOpfsStorage } from './store-storage';
import { createNativeMirror } from '../../mirror/seam';
import { backupCodec } from '../../transfer/backup/backup-codec';

const scope = self as unknown as DedicatedWorkerGlobalScope;

const worker = new DataWorker({
  storage: createOpfsStorage(),
  mirror: createNativeMirror(),
  indexer: createSearchIndexer,
  backup: backupCodec,
  post: (event: WorkerEvent) => scope.postMessage(event),
});

scope.addEventListener('message', (event: MessageEvent) => {
  void dispatch(worker, event.data).then(({ reply, transfer }) => {
    try {
      scope.postMessage(reply, transfer);
    } catch (error) {
      // A result that cannot be cloned still gets an answer.
      scope.postMessage({ id: reply.id, error: error instanceof Error ? error.message : String(error) });
    }
  });
});
