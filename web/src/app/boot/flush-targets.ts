// What the close hook flushes before the mirror: sealed documents' bridges first, since their entries feed the
// document managers' writes.
import { flushAllDocManagers } from '../../documents/doc-manager';
import type { Flushable, FlushTargets } from '../../platform/close-hooks';
import { flushSealedBridges } from '../../sync/sealed/sealed-docs';

export const sealedWriters = new Set<Flushable>();

export const appFlushTargets: FlushTargets = {
  sealedWriters: () => [{ flush: flushSealedBridges }, ...sealedWriters],
  docManagers: () => [{ flush: flushAllDocManagers }],
};
