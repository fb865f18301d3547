// A workspace made through the real tree and database changes, for export tests: name clashes (two "Step" pages, a
// top page "assets"), nesting, a journal, a canvas page, an empty folder, a database with a hidden column, a "File"
// property and a formula-looking title, images and files with awkward names, and an encrypted page.
import * as Y from 'yjs';
import { initDatabase } from '../../../databases/init';
import type { OpContext } from '../../../databases/op-context';
import { addOption } from '../../../databases/option-ops';
import { writeProperty } from '../../../databases/property-ops';
import { transactDb } from '../../../databases/op-context';
import { addRow } from '../../../databases/row-ops';
import { setColumn } from '../../../databases/view-ops';
import { readViews } from '../../../databases/views';
import { createNode } from '../../../documents/tree-changes';
import { sha256Hex } from '../../../model/blob-ref';
import { indexDocName, kindPrefix, pageDocName } from '../../../model/doc-name';
import { block, link, mention, p, writeBlocks, type BlockSpec } from '../../../store/search/testing/page-fixture';
import { mapSource, type MapSource } from '../../backup/testing/backup-fixture';

export const WS = 'ws1';
export const USER = 'u1';
export const T0 = Date.UTC(2024, 2, 1, 9, 0, 0);

export const fid = (name: string): string => name.padEnd(21, '_');

export const ID = {
  assetsPage: fid('assets'),
  inside: fid('inside'),
  projects: fid('projects'),
  plan: fid('plan'),
  step1: fid('step1'),
  step2: fid('step2'),
  journal: 'jrnl-2024-03-05-00000',
  board: fid('board'),
  empty: fid('empty'),
  tasks: fid('tasks'),
  secret: fid('secret'),
  rowA: fid('row_a'),
  rowB: fid('row_b'),
  rowC: fid('row_c'),
} as const;

export interface ExportFixture {
  source: MapSource;
  index: Y.Doc;
  hashes: { png: Uint8Array; pngHash: string; pdfHash: string; iconHash: string };
}

function pageState(blocks: BlockSpec[]): Uint8Array {
  const doc = new Y.Doc();
  writeBlocks(doc, blocks);
  return Y.encodeStateAsUpdate(doc);
}

const LONG_NAME = 'Quarterly report with a very long file name that goes on and on past the limit for stems.pdf';

export async function exportFixture(): Promise<ExportFixture> {
  const source = mapSource();
  const index = new Y.Doc();
  index.getMap('settings').set('name', 'Field Notes');
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
  const pdf = new TextEncoder().encode('%PDF-1.4 fixture');
  const icon = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 9]);
  const [pngHash, pdfHash, iconHash] = await Promise.all([sha256Hex(png), sha256Hex(pdf), sha256Hex(icon)]);
  source.blobs.set(pngHash, { mime: 'image/png', data: png });
  source.blobs.set(pdfHash, { mime: 'application/pdf', data: pdf });
  source.blobs.set(iconHash, { mime: 'image/png', data: icon });

  const node = (input: Parameters<typeof createNode>[1]) =>
    createNode(index, { createdAt: T0, updatedAt: T0 + 60000, ...input });
  node({ id: ID.assetsPage, kind: 'page', title: 'assets', parentId: null, userId: USER });
  node({ id: ID.inside, kind: 'page', title: 'Inside', parentId: ID.assetsPage, userId: USER });
  node({ id: ID.projects, kind: 'folder', title: 'Projects', parentId: null, userId: USER });
  node({
    id: ID.plan,
    kind: 'page',
    title: 'Plan',
    parentId: ID.projects,
    icon: `blob:${iconHash}`,
    cover: { kind: 'url', value: 'https://example.com/cover.jpg', positionY: 50 },
    userId: USER,
  });
  node({ id: ID.step1, kind: 'page', title: 'Step', parentId: ID.plan, icon: '🚀', userId: USER });
  node({ id: ID.step2, kind: 'page', title: 'Step', parentId: ID.plan, userId: USER });
  node({ id: ID.journal, kind: 'page', title: 'Tuesday, March 5, 2024', parentId: null, journalDate: '2024-03-05', userId: USER });
  node({ id: ID.board, kind: 'page', title: 'Board', parentId: null, mode: 'canvas', userId: USER });
  node({ id: ID.empty, kind: 'folder', title: 'Empty', parentId: ID.projects, userId: USER });
  node({ id: ID.tasks, kind: 'database', title: 'Tasks', parentId: ID.projects, userId: USER });
  node({ id: ID.secret, kind: 'page', title: 'Secret', parentId: ID.projects, userId: USER });
  index.getMap<Y.Map<unknown>>('nodes').get(ID.secret)!.set('encrypted', true);

  source.docs.set(pageDocName(WS, ID.assetsPage), pageState([p('Not the assets folder.')]));
  source.docs.set(
    pageDocName(WS, ID.plan),
    pageState([
      p('See ', mention(ID.step2), ' and ', link('the web', 'https://example.com/')),
      block('image', { src: `blob:${pngHash}`, alt: 'A.B.PNG' }),
      block('attachment', { src: `blob:${pdfHash}`, name: LONG_NAME, size: pdf.length, mime: 'application/pdf' }),
    ]),
  );
  source.docs.set(pageDocName(WS, ID.step1), pageState([p('First step.')]));
  source.docs.set(pageDocName(WS, ID.journal), pageState([p('Wrote the plan.')]));
  source.docs.set(pageDocName(WS, ID.board), pageState([p('Canvas page text.')]));

  const dbDoc = new Y.Doc();
  const made = initDatabase(dbDoc, 'table', 2)!;
  const ctx: OpContext = { indexDoc: index, dbDoc, dbId: ID.tasks, userId: USER, now: () => T0, locale: 'en-US', timeZone: 'UTC' };
  let status = '';
  let hidden = '';
  let file = '';
  let estimate = '';
  let done = '';
  transactDb(ctx, () => {
    dbDoc.getMap('properties').delete(made.secondId);
    status = writeProperty(ctx, { name: 'Status', type: 'status', after: made.titleId });
    hidden = writeProperty(ctx, { name: 'Secret notes', type: 'text', after: status });
    estimate = writeProperty(ctx, { name: 'Estimate', type: 'number', after: hidden });
    done = writeProperty(ctx, { name: 'Done', type: 'checkbox', after: estimate });
    file = writeProperty(ctx, { name: 'File', type: 'text', after: done });
  });
  const viewId = readViews(dbDoc)[0].id;
  setColumn(ctx, viewId, hidden, { visible: false });
  const statusOptions = (dbDoc.getMap('properties').get(status) as Y.Map<unknown>).get('options') as Y.Map<Y.Map<unknown>>;
  const doneOption = [...statusOptions.entries()].find(([, option]) => option.get('name') === 'Done')![0];
  const wip = addOption(ctx, status, { name: 'In review', group: 'in_progress' });
  addRow(ctx, { id: ID.rowA, title: 'Write', cells: { [status]: doneOption, [estimate]: 3, [done]: true, [hidden]: 'x' } });
  addRow(ctx, { id: ID.rowB, title: '=1+2', cells: { [status]: wip, [file]: 'notes.txt' } });
  addRow(ctx, { id: ID.rowC, title: 'Write', cells: { [estimate]: -1.5 } });
  source.docs.set(kindPrefix(WS, 'db') + ID.tasks, Y.encodeStateAsUpdate(dbDoc));
  source.docs.set(pageDocName(WS, ID.rowA), pageState([p('Row body.')]));

  source.docs.set(indexDocName(WS), Y.encodeStateAsUpdate(index));
  return { source, index, hashes: { png, pngHash, pdfHash, iconHash } };
}
