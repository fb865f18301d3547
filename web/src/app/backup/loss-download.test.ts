import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { buildBackup, withExtraDocs } from '../../transfer/backup/build-backup';
import { readBackup } from '../../transfer/backup/read-backup';
import { fixtureWorkspace, indexState } from '../../transfer/backup/testing/backup-fixture';
import { runLossDownload, type LossDownloadDeps } from './loss-download';

const NOW = new Date(2026, 4, 6, 10).getTime();

function indexNodes(docs: { name: string; state: Uint8Array }[]): string[] {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, docs.find((d) => d.name === 'ws:w1:index')!.state);
  return [...doc.getMap('nodes').keys()];
}

async function setup(eviction: LossDownloadDeps['eviction']) {
  const fixture = await fixtureWorkspace();
  fixture.source.docs.delete('ws:w1:epage:s1');
  const calls: unknown[] = [];
  const saved: { name: string; blob: Blob }[] = [];
  // What the tab holds: the index, renamed after the last write.
  const live = [{ name: 'ws:w1:index', state: indexState('Field Notes', { p9: { kind: 'page', title: 'Only in memory' } }) }];
  const deps: LossDownloadDeps = {
    store: {
      exportBackup: async (id, options) => {
        calls.push(options.files);
        return buildBackup(withExtraDocs(fixture.source, options.extra), id, { files: options.files as never });
      },
      getMeta: async (key) => fixture.source.meta.get(key),
    },
    eviction,
    liveDocs: (id) => (id === 'w1' ? live : []),
    save: async (blob, name) => void saved.push({ name, blob }),
    now: () => NOW,
  };
  return { ...fixture, deps, calls, saved };
}

describe('runLossDownload', () => {
  it('adds what the tab holds to what the evicted store still answers', async () => {
    const t = await setup('evicted');
    expect(await runLossDownload(t.deps, { id: 'w1', name: 'Field Notes' })).toEqual({ ok: true, notice: 'Download started', omitted: null });
    expect(t.calls).toEqual([{ mode: 'full' }]);
    expect(t.saved.map((s) => s.name)).toEqual(['norvane-field-notes-2026-05-06.zqbackup']);
    const backup = await readBackup(t.saved[0].blob);
    expect(backup.docs.map((d) => d.name)).toContain('ws:w1:page:p1');
    expect(backup.blobs.length).toBeGreaterThan(0);
    expect(indexNodes(backup.docs)).toEqual(expect.arrayContaining(['p1', 'p9']));
  });

  it('keeps a synced workspace to its unsent files and says the rest are on the server', async () => {
    const t = await setup('evicted');
    t.source.meta.set('blob.pending:w1', [t.red]);
    t.source.claimedSizes.set(t.blue, 600 * 1024 * 1024);
    const outcome = await runLossDownload(t.deps, { id: 'w1', name: 'Field Notes', server: true });
    expect(t.calls).toEqual([{ mode: 'partial', keep: [t.red] }]);
    expect(outcome).toEqual({
      ok: true,
      notice: 'Download started',
      omitted: '1 files were left out because they are too large to save here. They are on the server.',
    });
    expect(t.saved[0].name).toBe('norvane-field-notes-2026-05-06-incomplete.zqbackup');
  });

  it('builds from memory alone when the tab that owned the store is gone', async () => {
    const t = await setup('owner-gone');
    expect((await runLossDownload(t.deps, { id: 'w1', name: 'Field Notes' })).ok).toBe(true);
    expect(t.calls).toEqual([]);
    const backup = await readBackup(t.saved[0].blob);
    expect(backup.docs.map((d) => d.name)).toEqual(['ws:w1:index']);
    expect(indexNodes(backup.docs)).toEqual(['p9']);
  });

  it('tells a failure beside the workspace, ending in "Try again."', async () => {
    const t = await setup('evicted');
    t.deps.save = async () => Promise.reject(new Error('No space left on the drive.'));
    expect(await runLossDownload(t.deps, { id: 'w1', name: 'Field Notes' })).toEqual({
      ok: false,
      error: 'Could not build the backup: No space left on the drive. Try again.',
    });
  });
});
