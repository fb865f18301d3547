import { describe, expect, it } from 'vitest';
import { MemoryStore } from '../../store/memory/memory-store';
import { buildBackup } from '../../transfer/backup/build-backup';
import { fixtureWorkspace } from '../../transfer/backup/testing/backup-fixture';
import { confirmsName, pendingRestore, restoreBackup, type PendingRestore, type RestoreDeps } from './restore-flow';

const SYNCED_REFUSAL =
  "This workspace is synced with a server, so replacing it here would bring the server's pages back. Import the backup as a copy instead.";

async function setup(open: string | null, workspaces: PendingRestore['workspaces'] = []) {
  const store = new MemoryStore();
  const { source } = await fixtureWorkspace();
  source.docs.delete('ws:w1:epage:s1');
  const built = await buildBackup(source, 'w1');
  if (built.kind !== 'backup') throw new Error('no archive');
  const added: unknown[] = [];
  const events: string[] = [];
  const deps: RestoreDeps = {
    store,
    registry: {
      ensureLocalUser: async () => ({ id: 'me' }),
      addWorkspace: async (input) => void added.push(input),
    },
    flush: async () => void events.push('flush'),
    refreshMarker: () => events.push('marker'),
    openWorkspaceId: open,
    reloadAfterReplace: (id) => events.push(`reload ${id}`),
    notifyRestored: (r) => events.push(`restored ${r.name}`),
  };
  const pending = await pendingRestore(built.blob, { listWorkspaces: async () => workspaces });
  return { store, deps, added, events, pending };
}

describe('restoreBackup', () => {
  it('adds a backup of an unknown workspace under its own id and says "Restored"', async () => {
    const t = await setup(null);
    expect(t.pending.summary).toMatchObject({ workspaceId: 'w1', workspaceName: 'Field Notes' });
    expect(await restoreBackup(t.deps, t.pending, 'replace')).toEqual({ ok: true, result: { workspaceId: 'w1', name: 'Field Notes' } });
    expect(t.added).toEqual([{ id: 'w1', name: 'Field Notes' }]);
    expect(t.events).toEqual(['flush', 'marker', 'restored Field Notes']);
    expect(await t.store.listDocs('ws:w1:user:')).toEqual(['ws:w1:user:me']);
  });

  it('flushes before replacing the open workspace, then reloads instead of telling', async () => {
    const t = await setup('w1', [{ id: 'w1', name: 'Field Notes' }]);
    expect((await restoreBackup(t.deps, t.pending, 'replace')).ok).toBe(true);
    expect(t.events).toEqual(['flush', 'marker', 'reload w1']);
  });

  it('tells the other tabs after replacing a workspace this tab does not show, and says "Restored" here', async () => {
    const t = await setup('w9', [{ id: 'w1', name: 'Field Notes' }]);
    await restoreBackup(t.deps, t.pending, 'replace');
    expect(t.events).toEqual(['flush', 'marker', 'reload w1', 'restored Field Notes']);
  });

  it('hands the result to an opener that moves on by itself', async () => {
    const t = await setup(null, [{ id: 'w1', name: 'Field Notes' }]);
    const opened: string[] = [];
    const copy = await restoreBackup({ ...t.deps, onRestored: (r) => opened.push(r.name) }, t.pending, 'copy');
    expect(copy.ok && copy.result.workspaceId).not.toBe('w1');
    expect(opened).toEqual(['Field Notes (restored)']);
    expect(t.events).toEqual(['marker']);
  });

  it('refuses to replace a synced workspace and changes nothing', async () => {
    const t = await setup('w1', [{ id: 'w1', name: 'Field Notes', server: true }]);
    expect(await restoreBackup(t.deps, t.pending, 'replace')).toEqual({ ok: false, error: SYNCED_REFUSAL });
    expect([await t.store.listDocs('ws:'), t.added, t.events]).toEqual([[], [], []]);
  });

  it.each([
    ['not an archive', (_: Uint8Array) => new Uint8Array([1, 2, 3])],
    ['cut short', (whole: Uint8Array) => whole.slice(0, whole.length - 40)],
  ])('shows a file that is %s by the reader sentence and changes nothing', async (_, damage) => {
    const t = await setup(null);
    const whole = new Uint8Array(await t.pending.file.arrayBuffer());
    const damaged = { ...t.pending, file: new Blob([damage(whole)]) };
    expect(await restoreBackup(t.deps, damaged, 'copy')).toEqual({
      ok: false,
      error: 'This file is not a Norvane backup. It could not be read as a zip archive.',
    });
    expect([await t.store.listDocs('ws:'), t.added]).toEqual([[], []]);
  });

  it('reports a store that ran out of space as nothing changed', async () => {
    const t = await setup(null);
    t.deps.store = { importBackup: async () => Promise.reject(new Error('QuotaExceededError: quota reached')) };
    expect(await restoreBackup(t.deps, t.pending, 'copy')).toEqual({
      ok: false,
      error: 'There is not enough storage space on this device to restore the backup. Nothing was changed.',
    });
  });
});

describe('confirmsName', () => {
  it.each([
    ['Field Notes', 'Field Notes', true],
    ['  Field Notes ', 'Field Notes', true],
    ['Field Notes', ' Field Notes  ', true],
    ['field notes', 'Field Notes', false],
    ['Field', 'Field Notes', false],
    ['', 'Field Notes', false],
  ])('%j against %j → %s', (typed, name, expected) => {
    expect(confirmsName(typed, name)).toBe(expected);
  });
});
