// "Save as template" over a workspace's documents: a plain page becomes a workspace page template, a database's
// row a template of that database with the row's cells and content; inline databases are left out and counted.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { openTestManager } from '../../documents/testing/test-manager';
import { getPageTemplate } from '../../documents/page-templates';
import { createNode } from '../../documents/tree-changes';
import { readSnapshot } from '../../databases/snapshot';
import { DB_ID, P, fid, makeDatabase } from '../../databases/testing/fixture';
import { pageFragment, readPage, writeFragment } from '../../editor/schema';
import { doc, p, shape } from '../../editor/schema/test-notation';
import { saveAsTemplate, savedAsTemplateText } from './save-template';

let manager: DocManager;
let index: Y.Doc;
let close: () => void;

beforeEach(async () => {
  ({ manager, index, close } = await openTestManager());
});
afterEach(() => close());

const deps = () => ({ workspaceId: 'w1', index, user: new Y.Doc(), userId: 'u1', docs: manager });

async function write(pageId: string, content: ReturnType<typeof doc>) {
  const page = await manager.openPage(pageId);
  writeFragment(pageFragment(page.doc), content, 'local');
  page.release();
}

async function read(pageId: string) {
  const page = await manager.openPage(pageId);
  try {
    return shape(readPage(page.doc));
  } finally {
    page.release();
  }
}

describe('saving a page as a template', () => {
  it('makes a workspace page template of a page, and its Edit opens it', async () => {
    const page = createNode(index, { kind: 'page', parentId: null, title: 'Weekly', userId: 'u1' }).id;
    await write(page, doc(p('Plan the week')));
    const saved = await saveAsTemplate(deps(), page);
    const templateId = saved.editPath.split('/').pop()!;
    expect(saved).toEqual({ message: 'Saved as template', editPath: '/w/w1/templates/' + templateId });
    expect(getPageTemplate(index, templateId)?.name).toBe('Weekly');
    expect(await read(templateId)).toEqual(shape(doc(p('Plan the week'))));
  });

  it('makes a row a template of its database, with its cells and its content', async () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'Standup', cells: { [P.text]: 'notes', [P.number]: 2 } });
    Y.applyUpdate(index, Y.encodeStateAsUpdate(fixture.indexDoc));
    const db = await manager.openDatabase(DB_ID);
    Y.applyUpdate(db.doc, Y.encodeStateAsUpdate(fixture.dbDoc));
    await write(fid('r1'), doc(p('Yesterday, today, blockers')));

    const saved = await saveAsTemplate(deps(), fid('r1'));
    const templateId = saved.editPath.split('/').pop()!;
    expect(saved).toEqual({ message: 'Saved as template', editPath: `/w/w1/d/${DB_ID}/t/${templateId}` });
    const template = readSnapshot(db.doc, index, DB_ID).templates.find((entry) => entry.id === templateId);
    expect(template).toMatchObject({ name: 'Standup', cells: { [P.text]: 'notes', [P.number]: 2 } });
    expect(await read(templateId)).toEqual(shape(doc(p('Yesterday, today, blockers'))));
    db.release();
  });

  it.each([
    [0, 'Saved as template'],
    [1, 'Saved as template (1 inline database omitted)'],
    [3, 'Saved as template (3 inline databases omitted)'],
  ])('tells of %i inline databases left out: %s', (omitted, text) => {
    expect(savedAsTemplateText(omitted)).toBe(text);
  });
});
