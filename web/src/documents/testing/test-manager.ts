// A document manager over a fake store with its index document open, for tests of what reads and writes pages.
import type * as Y from 'yjs';
import { createDocManager, type DocManager } from '../doc-manager';
import { FakeStore } from './fake-store';

export async function openTestManager(workspaceId = 'w1'): Promise<{ manager: DocManager; index: Y.Doc; close(): void }> {
  const manager = createDocManager({ store: new FakeStore(), workspaceId, createChannel: () => null, lifecycle: false });
  const handle = await manager.openIndex();
  return {
    manager,
    index: handle.doc,
    close() {
      handle.release();
      manager.destroy();
    },
  };
}
