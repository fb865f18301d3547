import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { pageFragment, readPage, writeFragment } from '../schema';
import { allBlocks } from '../schema/walk';
import { c, code, columns, database, doc, p, shape, table, kids } from '../schema/test-notation';
import { templateCopy, templateFromPage } from '.';

const idsOf = (d: ReturnType<typeof doc>) => allBlocks(d).map((e) => e.container.attrs.id);

describe('copying a page as a template', () => {
  it('fills in the day and gives every block a new id', () => {
    const source = doc(p('Meeting {{date}}'));
    const { doc: copy, strippedDatabases } = templateCopy(source, { today: '2026-12-08' });
    expect(shape(copy)).toEqual(shape(doc(p('Meeting 2026-12-08'))));
    expect(idsOf(copy)[0]).not.toBe(idsOf(source)[0]);
    expect(strippedDatabases).toBe(0);
  });

  it('leaves the placeholder in inline code and code blocks, and fills table cells', () => {
    const source = doc(p('a {{date}} ', c('{{date}}')), code(null, '{{date}}'), table({}, [['{{date}} and {{date}}']]));
    const { doc: copy } = templateCopy(source, { today: '2026-01-02' });
    expect(shape(copy)).toEqual(
      shape(doc(p('a 2026-01-02 ', c('{{date}}')), code(null, '{{date}}'), table({}, [['2026-01-02 and 2026-01-02']]))),
    );
  });

  it('strips databases, dropping emptied child groups and settling layouts', () => {
    const source = doc(p('host', kids(database('d1'))), columns([database('d2')], [p('right')]), database('d3'));
    const { doc: copy, strippedDatabases } = templateCopy(source, { today: '2026-01-02', stripDatabases: true });
    expect(strippedDatabases).toBe(3);
    expect(shape(copy)).toEqual(shape(doc(p('host'), p('right'))));
  });

  it('gives an emptied page one empty paragraph', () => {
    const { doc: copy } = templateCopy(doc(database('d')), { today: '2026-01-02', stripDatabases: true });
    expect(shape(copy)).toEqual(shape(doc(p())));
  });

  it('keeps databases unless asked to strip them', () => {
    const { doc: copy } = templateCopy(doc(database('d')), { today: '2026-01-02' });
    expect(shape(copy)).toEqual(shape(doc(database('d'))));
  });

  it('gives no template for an empty page, and a copy of any other', () => {
    expect(templateFromPage(new Y.Doc(), '2026-12-08')).toBeNull();
    const page = new Y.Doc();
    writeFragment(pageFragment(page), doc(p('Day {{date}}')));
    expect(shape(templateFromPage(page, '2026-12-08')!.doc)).toEqual(shape(doc(p('Day 2026-12-08'))));
    expect(shape(readPage(page))).toEqual(shape(doc(p('Day {{date}}'))));
  });
});
