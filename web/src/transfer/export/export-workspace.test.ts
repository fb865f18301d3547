import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { MemoryStore } from '../../store/memory/memory-store';
import { p, writeBlocks } from '../../store/search/testing/page-fixture';
import { readZip } from '../zip-reader';
import { exportWorkspace, type ExportWorkspaceInput } from './export-workspace';
import { exportFixture, ID, T0, WS } from './testing/export-fixture';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
});
afterEach(() => vi.useRealTimers());

async function storeOfFixture() {
  const { source, index } = await exportFixture();
  const store = new MemoryStore();
  for (const [name, state] of source.docs) await store.appendUpdates(name, [state]);
  for (const { mime, data } of source.blobs.values()) await store.putBlob(new Blob([data as BlobPart], { type: mime }));
  return { store, index };
}

function docs(index: Y.Doc, log: string[]): ExportWorkspaceInput['docs'] {
  const handle = (name: string, doc: Y.Doc) => ({ name, doc, release: () => void log.push(`release ${name}`) });
  return {
    flush: async () => (log.push('flush'), true),
    openIndex: async () => handle('index', index),
    openPage: async (id) => {
      const doc = new Y.Doc();
      writeBlocks(doc, [p('Opened with the key.')]);
      return handle(id, doc);
    },
    openDatabase: async (id) => handle(id, new Y.Doc()),
  };
}

const pathsOf = async (blob: Blob) => (await readZip(new Uint8Array(await blob.arrayBuffer()))).map((file) => file.path);

describe('exportWorkspace', () => {
  it('writes pending edits first and reads each file once', async () => {
    const { store, index } = await storeOfFixture();
    const log: string[] = [];
    const getBlob = vi.spyOn(store, 'getBlob');
    const loadDoc = vi.spyOn(store, 'loadDoc').mockImplementation(async function (this: MemoryStore, name) {
      log.push('load');
      return MemoryStore.prototype.loadDoc.call(store, name);
    });
    const result = await exportWorkspace({ store, docs: docs(index, log), workspaceId: WS, synced: false, scope: { kind: 'workspace', workspaceId: WS } });
    expect(log[0]).toBe('flush');
    expect(loadDoc).toHaveBeenCalled();
    expect(getBlob).toHaveBeenCalledTimes(3);
    expect(result.kind === 'file' && result.report).toMatchObject({ files: 3, skippedEncrypted: 1 });
  });

  it('includes an encrypted page this device can open, read through the document manager', async () => {
    const { store, index } = await storeOfFixture();
    const log: string[] = [];
    const result = await exportWorkspace({
      store,
      docs: docs(index, log),
      workspaceId: WS,
      synced: false,
      scope: { kind: 'folder', folderId: ID.projects },
      e2ee: { canOpen: (node) => node.id === ID.secret },
    });
    if (result.kind !== 'file') throw new Error('expected a file');
    expect(result.report.skippedEncrypted).toBeUndefined();
    expect(await pathsOf(result.blob)).toContain('Secret.md');
    expect(log).toContain(`release ${ID.secret}`);
  });

  it('asks the server for a missing file only when the workspace is synced', async () => {
    const { store, index } = await storeOfFixture();
    const fetchRemoteBlob = vi.fn(async () => null);
    vi.spyOn(store, 'getBlob').mockResolvedValue(null);
    for (const synced of [false, true]) {
      await exportWorkspace({ store, docs: docs(index, []), workspaceId: WS, synced, scope: { kind: 'folder', folderId: ID.projects }, fetchRemoteBlob });
      expect(fetchRemoteBlob).toHaveBeenCalledTimes(synced ? 3 : 0);
    }
  });
});
