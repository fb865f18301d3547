import { describe, expect, it } from 'vitest';
import { fixtureWorkspace } from '../../transfer/backup/testing/backup-fixture';
import { buildBackup } from '../../transfer/backup/build-backup';
import {
  backupChoiceTexts,
  keepList,
  lastBackupText,
  runBackupDownload,
  type DownloadDeps,
} from './backup-flows';

const MB = 1024 * 1024;
const NOW = new Date(2026, 4, 6, 10).getTime();

describe('backupChoiceTexts', () => {
  it('offers an incomplete backup first for a synced workspace', () => {
    expect(backupChoiceTexts({ totalBytes: 600 * MB, totalCount: 9, keepBytes: 3.5 * MB, keepCount: 2, synced: true })).toEqual({
      title: 'This backup is too large to build in one go',
      body: 'The files in this workspace total 600 MB. A backup can hold up to 500 MB for now.',
      detail: 'An incomplete backup has your notes, the 2 files not on the server yet (3.5 MB), and as many others as fit. The rest stay on the server.',
      primary: { choice: 'partial', label: 'Download incomplete backup' },
      secondary: { choice: 'full', label: 'Try the full backup' },
    });
  });

  it('offers the full backup first for a local one', () => {
    const texts = backupChoiceTexts({ totalBytes: 5 * 1024 * MB, totalCount: 9, keepBytes: 0, keepCount: 0, synced: false });
    expect(texts.body).toBe('The files in this workspace total 5.0 GB. A backup can hold up to 500 MB for now.');
    expect(texts.detail).toBe('These files exist only on this device. An incomplete backup leaves some of them out.');
    expect([texts.primary.choice, texts.secondary.choice]).toEqual(['full', 'partial']);
  });
});

describe('runBackupDownload', () => {
  async function setup(overrides: Partial<DownloadDeps> = {}) {
    const { source, red, blue } = await fixtureWorkspace();
    const meta = new Map<string, unknown>([['blob.pending:w1', [red, 7]], ['blob.failed:w1', { [blue]: 1 }]]);
    const calls: unknown[] = [];
    const notices: string[] = [];
    const saved: string[] = [];
    const order: string[] = [];
    const deps: DownloadDeps = {
      store: {
        exportBackup: async (id, options) => {
          order.push('export');
          calls.push(options);
          return buildBackup(source, id, options);
        },
        getMeta: async (key) => meta.get(key),
        setMeta: async (key, value) => void meta.set(key, value),
      },
      flush: async () => void order.push('flush'),
      askBackupChoice: async () => null,
      notify: (text) => notices.push(text),
      save: async (_, name) => void saved.push(name),
      now: () => NOW,
      ...overrides,
    };
    return { deps, source, red, blue, meta, calls, notices, saved, order };
  }

  it('flushes, builds, saves under the dated name and remembers when', async () => {
    const t = await setup();
    let done = 0;
    expect(await runBackupDownload(t.deps, { id: 'w1', name: 'Field Notes', synced: false }, (at) => (done = at))).toBe('done');
    expect(t.order).toEqual(['flush', 'export']);
    expect(t.calls).toEqual([{ files: { mode: 'auto', keep: [] } }]);
    expect(t.saved).toEqual(['norvane-field-notes-2026-05-06.zqbackup']);
    expect([t.meta.get('last_backup:w1'), done]).toEqual([NOW, NOW]);
    expect(t.notices).toEqual(['Backup downloaded']);
  });

  it('asks when the files are too large, and stops quietly when cancelled', async () => {
    const t = await setup();
    t.source.claimedSizes.set(t.red, 600 * MB);
    const asked: unknown[] = [];
    t.deps.askBackupChoice = async (choice) => (asked.push(choice), null);
    expect(await runBackupDownload(t.deps, { id: 'w1', name: 'F', synced: true }, () => {})).toBe('cancelled');
    expect(asked).toEqual([{ kind: 'too-large', totalBytes: 600 * MB + 7, totalCount: 2, keepBytes: 600 * MB + 7, keepCount: 2, synced: true }]);
    expect(t.calls).toEqual([{ files: { mode: 'auto', keep: [t.red, t.blue] } }]);
    expect([t.saved, t.notices]).toEqual([[], []]);
  });

  it('downloads the chosen incomplete backup and says how many files it left out', async () => {
    const t = await setup();
    t.source.claimedSizes.set(t.red, 600 * MB);
    t.deps.askBackupChoice = async () => 'partial';
    t.deps.store.setMeta = async () => {
      throw new Error('quota');
    };
    expect(await runBackupDownload(t.deps, { id: 'w1', name: 'F', synced: false })).toBe('done');
    expect(t.saved).toEqual(['norvane-f-2026-05-06-incomplete.zqbackup']);
    expect(t.notices).toEqual(['Incomplete backup downloaded: 1 files left out']);
  });

  it('shows a failure as its own sentence', async () => {
    const t = await setup({ flush: async () => Promise.reject(new Error('worker gone')) });
    expect(await runBackupDownload(t.deps, { id: 'w1', name: 'F', synced: false })).toBe('failed');
    expect(t.notices).toEqual(['Could not build the backup: worker gone']);
  });

  it('reads the keep list leniently', async () => {
    const read = async (key: string) => ({ 'blob.pending:w': 'nope', 'blob.failed:w': { a: 1, b: 2 } })[key];
    expect(await keepList(read, 'w')).toEqual(['a', 'b']);
    expect(await keepList(async () => Promise.reject(new Error('x')), 'w')).toEqual([]);
  });
});

describe('lastBackupText', () => {
  it.each([
    [undefined, 'Never'],
    [NOW - 30000, 'just now'],
    [NOW - 60000, '1 minute ago'],
    [NOW - 5 * 60000, '5 minutes ago'],
    [NOW - 3 * 3600000, '3 hours ago'],
    [NOW - 30 * 3600000, 'yesterday'],
    [NOW - 3 * 86400000, '3 days ago'],
  ])('%s → %s', (at, text) => {
    expect(lastBackupText(at, NOW)).toBe(text);
  });

  it('gives the date after a week', () => {
    expect(lastBackupText(NOW - 30 * 86400000, NOW, 'en-US')).toBe('Apr 6, 2026');
  });
});
