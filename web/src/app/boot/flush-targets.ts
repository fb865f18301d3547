// What the close hook flushes before the mirror. Writers of sealed documents register here when they exist.
import { flushAllDocManagers } from '../../documents/doc-manager';
import type { Flushable, FlushTargets } from '../../platform/close-hooks';

export const sealedWriters = new Set<Flushable>();

export const appFlushTargets: FlushTargets = {
  sealedWriters: () => sealedWriters,
  docManagers: () => [{ flush: flushAllDocManagers }],
};
