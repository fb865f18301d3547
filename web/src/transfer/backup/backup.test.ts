import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { readZip, walkDirectory } from '../zip-reader';
import { ZipWriter } from '../zip-writer';
import { handZip } from '../testing/hand-zip';
import { BackupError, backupErrorText } from './backup-error';
import { backupFileName, buildBackup, buildBackupFromMemory, collectBlobRefs, withExtraDocs } from './build-backup';
import { planRestore, reassignCreatedBy, remapUserDocs } from './plan-restore';
import { readBackup, readBackupSummary } from './read-backup';
import { fixtureWorkspace, mapSource, pageState, plainState } from './testing/backup-fixture';

const MB = 1024 * 1024;
const NOW = Date.UTC(2026, 2, 4, 12);

async function archiveOf(result: Awaited<ReturnType<typeof buildBackup>>): Promise<Uint8Array> {
  if (result.kind !== 'backup') throw new Error(`no archive: ${JSON.stringify(result)}`);
  return new Uint8Array(await result.blob.arrayBuffer());
}

async function fixtureArchive() {
  const fixture = await fixtureWorkspace();
  const bytes = await archiveOf(await buildBackup(fixture.source, 'w1', { now: NOW }));
  return { ...fixture, bytes };
}

/** The archive's entries, changed by `edit`, written again as a well-formed archive. */
function rewrite(bytes: Uint8Array, edit: (entries: Map<string, Uint8Array>) => void): Uint8Array {
  const entries = new Map(readZip(bytes).map((file) => [file.path, file.data]));
  edit(entries);
  const writer = new ZipWriter();
  for (const [path, data] of entries) writer.add(path, data);
  return writer.finish();
}

function editManifest(bytes: Uint8Array, edit: (manifest: Record<string, any>) => unknown): Uint8Array {
  return rewrite(bytes, (entries) => {
    const manifest = JSON.parse(new TextDecoder().decode(entries.get('manifest.json')));
    const replaced = edit(manifest);
    const text = typeof replaced === 'string' ? replaced : JSON.stringify(replaced ?? manifest);
    entries.set('manifest.json', new TextEncoder().encode(text));
  });
}

/** Where an entry's data starts in the archive. */
function dataOffset(bytes: Uint8Array, path: string): number {
  let local = -1;
  walkDirectory(bytes, (entry) => {
    if (entry.name === path) local = entry.localOffset;
  });
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  return local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
}

async function failure(run: Promise<unknown>): Promise<{ code: string; message: string }> {
  try {
    await run;
  } catch (error) {
    expect(error).toBeInstanceOf(BackupError);
    return { code: (error as BackupError).code, message: (error as BackupError).message };
  }
  throw new Error('expected a BackupError');
}

describe('buildBackup and readBackup', () => {
  it('round-trips a workspace: documents but the plain copy of the encrypted page, and its images', async () => {
    const { source, bytes, red, blue } = await fixtureArchive();
    const paths = readZip(bytes).map((file) => file.path);
    expect(paths.at(-1)).toBe('manifest.json');
    expect(paths.slice(0, 6)).toEqual([0, 1, 2, 3, 4, 5].map((n) => `docs/${n}.bin`));
    const verified = await readBackup(bytes);
    const names = ['ws:w1:db:d1', 'ws:w1:epage:s1', 'ws:w1:index', 'ws:w1:page:p1', 'ws:w1:page:p2', 'ws:w1:user:u-old'];
    expect(verified.docs.map((doc) => doc.name)).toEqual(names);
    for (const doc of verified.docs) expect(doc.state).toEqual(source.docs.get(doc.name));
    expect(verified.blobs.map((blob) => blob.hash)).toEqual([red, blue].sort());
    expect(verified.blobs.map((blob) => blob.mime)).toEqual([red, blue].sort().map((h) => source.blobs.get(h)!.mime));
    const manifest = verified.manifest;
    expect(Object.keys(manifest)).toEqual(['format', 'version', 'app', 'createdAt', 'workspace', 'docs', 'blobs']);
    expect(manifest).toMatchObject({ format: 'qbbackup', version: 2, app: 'Norvane', createdAt: NOW });
    expect(manifest.workspace).toEqual({ id: 'w1', name: 'Field Notes' });
    expect(manifest.docs[0]).toEqual({
      name: 'ws:w1:db:d1',
      file: 'docs/0.bin',
      bytes: source.docs.get('ws:w1:db:d1')!.length,
      sha256: expect.stringMatching(/^[0-9a-f]{64}$/),
    });
    expect(manifest.blobs[0]).toEqual({
      hash: manifest.blobs[0].hash,
      mime: source.blobs.get(manifest.blobs[0].hash)!.mime,
      size: 7,
      file: `blobs/${manifest.blobs[0].hash}`,
    });
  });

  it('names the workspace from the device list first, and summarises from the manifest alone', async () => {
    const { source } = await fixtureWorkspace();
    source.meta.set('workspaces', [{ id: 'w1', name: 'Trips 2026', createdAt: 1 }]);
    const bytes = await archiveOf(await buildBackup(source, 'w1', { now: NOW }));
    expect(await readBackupSummary(bytes)).toEqual({
      workspaceId: 'w1',
      workspaceName: 'Trips 2026',
      createdAt: NOW,
      pages: 2,
      blobs: 2,
      bytes: [...source.docs].filter(([n]) => n.startsWith('ws:w1:') && n !== 'ws:w1:page:s1')
        .reduce((sum, [, s]) => sum + s.length, 0) + 14,
      omitted: { count: 0, bytes: 0 },
    });
  });

  it('refuses a workspace without an index document', async () => {
    await expect(buildBackup(mapSource(), 'nope')).rejects.toThrow('That workspace does not exist on this device.');
  });

  it('pauses for other work once 8 ms have passed', async () => {
    const { source } = await fixtureWorkspace();
    let now = 0;
    let pauses = 0;
    await buildBackup(source, 'w1', {
      clock: () => (now += 5),
      pause: async () => void pauses++,
    });
    expect(pauses).toBeGreaterThan(0);
    let still = 0;
    await buildBackup(source, 'w1', { clock: () => 0, pause: async () => void still++ });
    expect(still).toBe(0);
  });
});

describe('file modes', () => {
  it('"auto" past the limit answers four figures and builds nothing', async () => {
    const { source, red, blue } = await fixtureWorkspace();
    source.claimedSizes.set(red, 400 * MB).set(blue, 200 * MB);
    const result = await buildBackup(source, 'w1', { files: { mode: 'auto', keep: [blue, 'f'.repeat(64), blue] } });
    expect(result).toEqual({ kind: 'too-large', totalBytes: 600 * MB, totalCount: 2, keepBytes: 200 * MB, keepCount: 1 });
    expect(source.reads).toEqual([]);
  });

  it('"partial" writes the keep list, then others in hash order while they fit', async () => {
    const source = mapSource();
    const { source: s, red, blue } = await fixtureWorkspace(source);
    const sorted = [red, blue].sort();
    // The keep list alone uses the limit but one byte: nothing else fits.
    const result = await buildBackup(s, 'w1', { files: { mode: 'partial', keep: [sorted[1]] }, maxFilesBytes: 8 });
    expect(result).toMatchObject({ kind: 'backup', omitted: { count: 1, bytes: 7 } });
    const manifest = (await readBackup(await archiveOf(result))).manifest;
    expect(manifest.blobs.map((b) => b.hash)).toEqual([sorted[1]]);
    expect(manifest.omitted).toEqual([{ hash: sorted[0], mime: source.blobs.get(sorted[0])!.mime, size: 7 }]);
    const roomy = await buildBackup(s, 'w1', { files: { mode: 'partial', keep: [] }, maxFilesBytes: 14 });
    expect(roomy).toMatchObject({ omitted: { count: 0 } });
  });

  it('omits a blob it cannot read and ignores one the store does not know', async () => {
    const { source, red, blue } = await fixtureWorkspace();
    source.unreadable.add(red);
    source.docs.set('ws:w1:page:p3', pageState('lost', ['e'.repeat(64)]));
    const result = await buildBackup(source, 'w1', { files: { mode: 'full' } });
    expect(result).toMatchObject({ kind: 'backup', omitted: { count: 1, bytes: 7 } });
    const manifest = (await readBackup(await archiveOf(result))).manifest;
    expect(manifest.blobs.map((b) => b.hash)).toEqual([blue]);
    expect(manifest.omitted).toEqual([{ hash: red, mime: 'image/png', size: 7 }]);
  });

  it('keeps every mode within what readers accept', async () => {
    const { source, red, blue } = await fixtureWorkspace();
    source.claimedSizes.set(red, 600 * MB).set(blue, 500 * MB);
    const result = await buildBackup(source, 'w1', { files: { mode: 'full' } });
    expect(result).toMatchObject({ kind: 'too-large', totalBytes: 1100 * MB, totalCount: 2 });
    expect(source.reads).toEqual([]);
  });

  it('backs up in-memory states alone, or merged over stored ones', async () => {
    const doc = new Y.Doc();
    doc.getMap('settings').set('name', 'Memory');
    const extra = [{ name: 'ws:m1:index', state: Y.encodeStateAsUpdate(doc) }];
    const verified = await readBackup(await archiveOf(await buildBackupFromMemory(extra, 'm1')));
    expect(verified.manifest.workspace.name).toBe('Memory');
    const { source } = await fixtureWorkspace();
    const merged = withExtraDocs(source, [{ name: 'ws:w1:db:d1', state: plainState('more', 'x') }, { name: 'ws:w1:page:new', state: pageState('fresh') }]);
    expect(await merged.listDocs('ws:w1:page:')).toEqual(['ws:w1:page:new', 'ws:w1:page:p1', 'ws:w1:page:p2', 'ws:w1:page:s1']);
    const db = new Y.Doc();
    Y.applyUpdate(db, (await merged.loadDoc('ws:w1:db:d1'))!);
    expect(db.getMap('m').toJSON()).toEqual({ rows: 'tent, stove', more: 'x' });
    const broken = withExtraDocs(source, [{ name: 'ws:w1:db:d1', state: new Uint8Array([0xff, 0xff]) }]);
    // A merge that fails gives the extra states alone.
    expect(await broken.loadDoc('ws:w1:db:d1')).toEqual(new Uint8Array([0xff, 0xff]));
  });
});

describe('readBackup refusals', () => {
  it('names an entry whose bytes changed by its checksum, before the manifest is read', async () => {
    const { bytes, red } = await fixtureArchive();
    const flipped = bytes.slice();
    flipped[dataOffset(bytes, `blobs/${red}`) + 4] ^= 0x40;
    expect(await failure(readBackup(flipped))).toEqual({
      code: 'corrupt',
      message: `The backup is damaged: blobs/${red} does not match its checksum.`,
    });
  });

  it('names a deflated document whose bytes changed', async () => {
    const { bytes } = await fixtureArchive();
    const flipped = bytes.slice();
    flipped[dataOffset(bytes, 'docs/1.bin') + 2] ^= 0xff;
    expect(await failure(readBackup(flipped))).toEqual({
      code: 'corrupt',
      message: 'The backup is damaged: docs/1.bin does not match its checksum.',
    });
  });

  it.each([
    ['not a zip', new TextEncoder().encode('hello'), 'not-a-backup', 'This file is not a Norvane backup. It could not be read as a zip archive.'],
    ['an unsafe path', handZip([{ name: '../manifest.json', data: new Uint8Array([1]) }]), 'not-a-backup', 'This file is not a Norvane backup. It could not be read as a zip archive.'],
    ['no manifest', handZip([{ name: 'docs/0.bin', data: new Uint8Array([1]) }]), 'not-a-backup', 'This file is not a Norvane backup. It has no manifest.'],
    ['more than it may unpack to', handZip([{ name: 'big', method: 8, packed: new Uint8Array([3, 0]), declaredSize: 1073741825 }]), 'corrupt', 'The backup is damaged: it unpacks to more than 1073741824 bytes.'],
  ])('%s', async (_, bytes, code, message) => {
    expect(await failure(readBackup(bytes))).toEqual({ code, message });
    expect(await failure(readBackupSummary(bytes))).toEqual({ code, message });
  });

  const manifestCases: [string, (m: Record<string, any>) => unknown, string, string][] = [
    ['unreadable JSON', () => '{"format":', 'corrupt', 'its manifest cannot be read.'],
    ['another format', (m) => ({ ...m, format: 'zip' }), 'not-a-backup', ''],
    ['an array', () => [], 'not-a-backup', ''],
    ['version 0', (m) => ({ ...m, version: 0 }), 'corrupt', 'its format version is invalid.'],
    ['version 1.5', (m) => ({ ...m, version: 1.5 }), 'corrupt', 'its format version is invalid.'],
    ['version 3', (m) => ({ ...m, version: 3 }), 'unsupported-version', ''],
    ['no workspace name', (m) => ({ ...m, workspace: { id: 'w1' } }), 'corrupt', 'the workspace entry is invalid.'],
    ['a text date', (m) => ({ ...m, createdAt: '2026' }), 'corrupt', 'the creation date is invalid.'],
    ['no document list', (m) => ({ ...m, docs: {} }), 'corrupt', 'the document list is invalid.'],
    ['no file list', (m) => ({ ...m, blobs: null }), 'corrupt', 'the file list is invalid.'],
    ['a document without bytes', (m) => ({ ...m, docs: [{ name: 'x', file: 'y' }] }), 'corrupt', 'a document entry is invalid.'],
    ['a file without mime', (m) => ({ ...m, blobs: [{ hash: 'h', file: 'f', size: 1 }] }), 'corrupt', 'a file entry is invalid.'],
    ['left-out files not a list', (m) => ({ ...m, omitted: 'x' }), 'corrupt', 'the list of left-out files is invalid.'],
    ['a left-out file without size', (m) => ({ ...m, omitted: [{ hash: 'h' }] }), 'corrupt', 'a left-out file entry is invalid.'],
  ];
  it.each(manifestCases)('manifest: %s', async (_, edit, code, detail) => {
    const { bytes } = await fixtureArchive();
    const { code: got, message } = await failure(readBackup(editManifest(bytes, edit)));
    expect(got).toBe(code);
    if (code === 'corrupt') expect(message).toBe(`The backup is damaged: ${detail}`);
    if (code === 'not-a-backup') expect(message).toBe('This file is not a Norvane backup.');
    if (code === 'unsupported-version') {
      expect(message).toBe('This backup was made by a newer version of Norvane (backup format 3). Update the app to restore it.');
    }
  });

  const contentCases: [string, (m: Record<string, any>, e: Map<string, Uint8Array>) => void, string][] = [
    ['a missing document', (_, e) => e.delete('docs/1.bin'), 'docs/1.bin is missing.'],
    ['a document of the wrong size', (m) => (m.docs[1].bytes += 1), 'docs/1.bin has the wrong size.'],
    ['a bad document name', (m) => (m.docs[0].name = 'ws:w1'), '"ws:w1" is not a document name.'],
    ['another workspace', (m) => (m.docs[0].name = 'ws:w9:db:d1'), 'ws:w9:db:d1 belongs to another workspace.'],
    ['a name twice', (m) => (m.docs[1].name = m.docs[0].name), 'ws:w1:db:d1 is listed twice.'],
    ['a wrong hash', (m) => (m.docs[0].sha256 = '0'.repeat(64)), 'docs/0.bin (ws:w1:db:d1) does not match its checksum.'],
    ['an unreadable state', (m, e) => {
      e.set('docs/0.bin', new Uint8Array([0xff, 0xff, 0xff, 0xff]));
      m.docs[0].bytes = 4;
      delete m.docs[0].sha256;
    }, 'docs/0.bin (ws:w1:db:d1) cannot be read.'],
    ['a page the schema refuses', (m, e) => {
      const doc = new Y.Doc();
      doc.getXmlFragment('content').insert(0, [new Y.XmlElement('paragraph')]);
      const state = Y.encodeStateAsUpdate(doc);
      e.set('docs/3.bin', state);
      m.docs[3].bytes = state.length;
      delete m.docs[3].sha256;
    }, 'docs/3.bin (ws:w1:page:p1) is not a valid page.'],
    ['no index document', (m) => (m.docs = m.docs.filter((d: any) => d.name !== 'ws:w1:index')), 'the workspace has no index document.'],
    ['a missing file', (m, e) => e.delete(m.blobs[0].file), 'FILE0 is missing.'],
    ['a file of the wrong size', (m) => (m.blobs[0].size = 1), 'FILE0 has the wrong size.'],
    ['a file under another hash', (m) => (m.blobs[0].hash = 'A'.repeat(64)), 'FILE0 does not match its checksum.'],
  ];
  it.each(contentCases)('content: %s', async (_, edit, detail) => {
    const { bytes } = await fixtureArchive();
    let file0 = '';
    const changed = rewrite(bytes, (entries) => {
      const manifest = JSON.parse(new TextDecoder().decode(entries.get('manifest.json')));
      file0 = manifest.blobs[0].file;
      edit(manifest, entries);
      entries.set('manifest.json', new TextEncoder().encode(JSON.stringify(manifest)));
    });
    expect(await failure(readBackup(changed))).toEqual({
      code: 'corrupt',
      message: `The backup is damaged: ${detail.replace('FILE0', file0)}`,
    });
  });
});

describe('planRestore', () => {
  it('"replace" keeps the id and name; "copy" moves every document under a new id and renames', async () => {
    const { source } = await fixtureWorkspace();
    source.docs.delete('ws:w1:epage:s1');
    const verified = await readBackup(await archiveOf(await buildBackup(source, 'w1')));
    expect(planRestore(verified, 'replace', () => 'unused')).toMatchObject({ workspaceId: 'w1', name: 'Field Notes', replace: true });
    const copy = planRestore(verified, 'copy', () => 'w7');
    expect(copy).toMatchObject({ workspaceId: 'w7', name: 'Field Notes (restored)', replace: false });
    expect(copy.docs.map((d) => d.name)).toEqual(verified.docs.map((d) => d.name.replace('ws:w1:', 'ws:w7:')));
    const index = new Y.Doc();
    Y.applyUpdate(index, copy.docs.find((d) => d.name === 'ws:w7:index')!.state);
    expect(index.getMap('settings').get('name')).toBe('Field Notes (restored)');
    expect(index.getMap('nodes').size).toBe(5);
  });

  it.each([
    [1, 'This backup has 1 encrypted page. Restore it over the original workspace, or decrypt them before backing up.'],
    [2, 'This backup has 2 encrypted pages. Restore it over the original workspace, or decrypt them before backing up.'],
  ])('refuses a copy holding %i sealed documents', async (count, message) => {
    const { source } = await fixtureWorkspace();
    if (count === 2) source.docs.set('ws:w1:edb:d2', plainState('sealed', 'x'));
    const verified = await readBackup(await archiveOf(await buildBackup(source, 'w1')));
    expect(() => planRestore(verified, 'copy', () => 'w7')).toThrow(expect.objectContaining({ code: 'sealed', message }));
    expect(planRestore(verified, 'replace', () => 'w7').docs).toHaveLength(verified.docs.length);
  });

  it.each([
    ['no user document', [], ['ws:w1:index']],
    ['one', ['ws:w1:user:a'], ['ws:w1:index', 'ws:w1:user:me']],
    ['two, the fuller copied', ['ws:w1:user:a', 'ws:w1:user:b'], ['ws:w1:index', 'ws:w1:user:a', 'ws:w1:user:b', 'ws:w1:user:me']],
    ['the local one already there', ['ws:w1:user:me', 'ws:w1:user:b'], ['ws:w1:index', 'ws:w1:user:me', 'ws:w1:user:b']],
  ])('gives the local user their document: %s', (_, users, expected) => {
    const fuller = (() => {
      const doc = new Y.Doc();
      for (let i = 0; i < 5; i++) doc.getMap('m').set(`k${i}`, i);
      return Y.encodeStateAsUpdate(doc);
    })();
    const docs = [{ name: 'ws:w1:index', state: plainState('a', 'b') }, ...users.map((name, i) => ({ name, state: i === 1 ? fuller : plainState('x', name) }))];
    const remapped = remapUserDocs(docs, 'w1', 'me');
    expect(remapped.map((d) => d.name)).toEqual(expected);
    if (users.length === 2 && users[0] === 'ws:w1:user:a') expect(remapped.at(-1)!.state).toBe(fuller);
    expect(remapUserDocs(docs, 'w1')).toBe(docs);
  });

  it('credits created nodes to another user', () => {
    const doc = new Y.Doc();
    const nodes = doc.getMap<Y.Map<unknown>>('nodes');
    for (const [id, by] of [['a', 'u1'], ['b', 'u2'], ['c', 'u1']]) {
      const node = new Y.Map<unknown>();
      nodes.set(id, node);
      node.set('createdBy', by);
    }
    expect(reassignCreatedBy(doc, 'u1', 'acct')).toBe(2);
    expect(nodes.get('c')!.get('createdBy')).toBe('acct');
  });
});

describe('names and texts', () => {
  it.each([
    ['Café Notes!', false, 'norvane-cafe-notes-2026-03-04.zqbackup'],
    ['  Ærø — Plans & Ideas  ', true, 'norvane-ærø-plans-ideas-2026-03-04-incomplete.zqbackup'.replace('ærø', 'r')],
    ['★★★', false, 'norvane-workspace-2026-03-04.zqbackup'],
    ['a'.repeat(39) + ' bcd', false, `norvane-${'a'.repeat(39)}-2026-03-04.zqbackup`],
  ])('backupFileName(%j)', (name, incomplete, expected) => {
    expect(backupFileName(name, new Date(2026, 2, 4, 23, 59), incomplete)).toBe(expected);
  });

  it('finds plain and sealed blob references in a state', () => {
    const hash = 'ab'.repeat(32);
    const other = 'cd'.repeat(32);
    const state = new TextEncoder().encode(`x blob:${hash} y eblob:${other} blob:${'AB'.repeat(32)} blob:123`);
    expect([...collectBlobRefs(state)].sort()).toEqual([hash, other]);
  });

  it.each([
    [new BackupError('corrupt', 'The backup is damaged: x.'), 'The backup is damaged: x.'],
    [new Error('This backup has 2 encrypted pages. …'), 'This backup has 2 encrypted pages. …'],
    [new Error('This file is not a Norvane backup.'), 'This file is not a Norvane backup.'],
    [new Error('QuotaExceededError: quota reached'), 'There is not enough storage space on this device to restore the backup. Nothing was changed.'],
    [new Error('SQLITE_FULL: database or disk is full'), 'There is not enough storage space on this device to restore the backup. Nothing was changed.'],
    [new Error('No space left'), 'There is not enough storage space on this device to restore the backup. Nothing was changed.'],
    [new Error('worker gone'), 'The backup could not be restored (worker gone). Nothing was changed.'],
  ])('backupErrorText(%s)', (error, text) => {
    expect(backupErrorText(error)).toBe(text);
  });
});
