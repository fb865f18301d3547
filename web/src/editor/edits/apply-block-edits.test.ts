import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { pageFragment, readPage, writeFragment } from '../schema';
import { allBlocks } from '../schema/walk';
import { blk, callout, code, columns, database, doc, h, hr, li, p, shape, table, todo, kids, b } from '../schema/test-notation';
import { applyBlockEdits, BlockEditError, isEmptyPage, seedPage, appendBlocks, replacePageContent } from '.';
import { hasHeldWrites, holdWrite } from '../../documents/held-writes';

function page(content: PMNode): Y.Doc {
  const ydoc = new Y.Doc();
  writeFragment(pageFragment(ydoc), content, 'storage');
  return ydoc;
}

/** Ids of the page's containers in document order. */
function ids(ydoc: Y.Doc): string[] {
  return allBlocks(readPage(ydoc)).map((entry) => String(entry.container.attrs.id));
}

const idOf = (ydoc: Y.Doc, index: number): string => ids(ydoc)[index];
const state = (ydoc: Y.Doc): string => Buffer.from(Y.encodeStateAsUpdate(ydoc)).toString('hex');

function failure(run: () => unknown): BlockEditError {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(BlockEditError);
    return error as BlockEditError;
  }
  throw new Error('expected a BlockEditError');
}

describe('a batch is checked whole before anything is written', () => {
  it('refuses an edit of a block that an earlier op removed, leaving the stored state unchanged', () => {
    const ydoc = page(doc(p('one'), p('two')));
    const x = idOf(ydoc, 0);
    const before = state(ydoc);
    const error = failure(() => applyBlockEdits(ydoc, [{ delete: x }, { setText: x, markdown: 'new' }]));
    expect(error.code).toBe('INVALID_INPUT');
    expect(error.message).toBe(`Op 2: block ${x} was removed by an earlier op`);
    expect(error.name).toBe('BlockEditError');
    expect(state(ydoc)).toBe(before);
  });

  it('counts the children of a removed block as removed too', () => {
    const ydoc = page(doc(li('parent', kids(p('child')))));
    const [parent, child] = ids(ydoc);
    const error = failure(() => applyBlockEdits(ydoc, [{ replace: parent, markdown: 'x' }, { check: child, checked: true }]));
    expect(error.message).toBe(`Op 2: block ${child} was removed by an earlier op`);
  });

  it('does not seed an empty page when the batch fails', () => {
    const ydoc = new Y.Doc();
    failure(() => applyBlockEdits(ydoc, [{ delete: 'nope' }]));
    expect(pageFragment(ydoc).length).toBe(0);
  });
});

describe('bad operations are refused with a sentence and a code', () => {
  const ydoc = page(
    doc(
      p('text'),
      todo(false, 'task'),
      code('ts', 'x'),
      hr(),
      columns([p('left')], [p('right')]),
      database('db1'),
    ),
  );
  const [para, task, codeBlock, divider, layout, col1, left] = ids(ydoc);
  const cases: [string, unknown, string, string][] = [
    ['not a list', { insert: 'x' }, 'INVALID_INPUT', 'ops must be a non-empty list'],
    ['an empty list', [], 'INVALID_INPUT', 'ops must be a non-empty list'],
    ['too many', Array.from({ length: 101 }, () => ({ insert: 'x', after: 'end' })), 'INVALID_INPUT', 'At most 100 ops per call'],
    ['a non-object', [{ insert: 'x', after: 'end' }, 'delete'], 'INVALID_INPUT', 'Op 2 must be an object'],
    ['null', [null], 'INVALID_INPUT', 'Op 1 must be an object'],
    ['an array', [[]], 'INVALID_INPUT', 'Op 1 must be an object'],
    ['an unknown block', [{ delete: 'missing' }], 'NOT_FOUND', 'Op 1: block not found: missing'],
    ['insert after an unknown block', [{ insert: 'x', after: 'ghost' }], 'NOT_FOUND', 'Op 1: block not found: ghost'],
    ['insert without after', [{ insert: 'x' }], 'INVALID_INPUT', 'Op 1: insert needs Markdown text and after'],
    ['insert of a number', [{ insert: 5, after: 'end' }], 'INVALID_INPUT', 'Op 1: insert needs Markdown text and after'],
    [
      'insert after a column',
      [{ insert: 'x', after: col1 }],
      'INVALID_INPUT',
      `Op 1: block ${col1} is a column; insert after a block inside it to add to the column. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    ['insert of blank Markdown', [{ insert: '  \n\n ', after: 'end' }], 'INVALID_INPUT', 'Op 1: the Markdown has no content to insert'],
    ['frameBlock without frameId', [{ frameBlock: {}, after: 'end' }], 'INVALID_INPUT', 'Op 1: frameBlock needs a frameId and after'],
    ['frameBlock without after', [{ frameBlock: { frameId: 'f' } }], 'INVALID_INPUT', 'Op 1: frameBlock needs a frameId and after'],
    [
      'frameBlock with a bad page',
      [{ frameBlock: { frameId: 'f', pageId: '../etc' }, after: 'end' }],
      'INVALID_INPUT',
      'Op 1: frameBlock pageId must be a page ID',
    ],
    [
      'frameBlock with a caption that is not text',
      [{ frameBlock: { frameId: 'f', pageId: 'A'.repeat(21), caption: 3 }, after: 'end' }],
      'INVALID_INPUT',
      'Op 1: frameBlock caption must be text',
    ],
    ['frameBlock with no page', [{ frameBlock: { frameId: 'f' }, after: 'end' }], 'INVALID_INPUT', 'Op 1: frameBlock needs a pageId'],
    ['databaseBlock without id', [{ databaseBlock: {}, after: 'end' }], 'INVALID_INPUT', 'Op 1: databaseBlock needs a databaseId and after'],
    [
      'databaseBlock after a column',
      [{ databaseBlock: { databaseId: 'd' }, after: col1 }],
      'INVALID_INPUT',
      `Op 1: block ${col1} is a column; a database, daily tasks or canvas frame block goes after the layout. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    [
      'databaseBlock inside a column',
      [{ databaseBlock: { databaseId: 'd' }, after: left }],
      'INVALID_INPUT',
      `Op 1: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout (block ${layout}) instead.`,
    ],
    [
      'insert of a Markdown database link inside a column',
      [{ insert: 'x\n\n[Tasks](norvane:db/d2)', after: left }],
      'INVALID_INPUT',
      `Op 1: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout (block ${layout}) instead.`,
    ],
    [
      'replace of a block inside a column by a Markdown database link',
      [{ replace: left, markdown: '[Tasks](norvane:db/d2)' }],
      'INVALID_INPUT',
      `Op 1: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout (block ${layout}) instead.`,
    ],
    ['replace without markdown', [{ replace: para }], 'INVALID_INPUT', 'Op 1: replace needs a block ID and markdown'],
    ['replace of a number', [{ replace: 7, markdown: 'x' }], 'INVALID_INPUT', 'Op 1: replace needs a block ID and markdown'],
    [
      'replace of a column',
      [{ replace: col1, markdown: 'x' }],
      'INVALID_INPUT',
      `Op 1: block ${col1} is a column; it can't be replaced on its own. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    ['replace with nothing', [{ replace: para, markdown: '' }], 'INVALID_INPUT', 'Op 1: the Markdown has no content; use delete to remove a block'],
    ['delete without id', [{ delete: '' }], 'INVALID_INPUT', 'Op 1: delete needs a block ID'],
    ['check without checked', [{ check: task }], 'INVALID_INPUT', 'Op 1: check needs a block ID and checked'],
    ['check with a text', [{ check: task, checked: 'yes' }], 'INVALID_INPUT', 'Op 1: check needs a block ID and checked'],
    [
      'check of a layout',
      [{ check: layout, checked: true }],
      'INVALID_INPUT',
      `Op 1: block ${layout} is a column layout; it is not a to-do. Target a block inside one of its columns.`,
    ],
    [
      'check of a column',
      [{ check: col1, checked: true }],
      'INVALID_INPUT',
      `Op 1: block ${col1} is a column; it is not a to-do. Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
    ],
    ['check of a paragraph', [{ check: para, checked: true }], 'INVALID_INPUT', `Op 1: block ${para} is a paragraph, not a to-do`],
    ['setText without markdown', [{ setText: para }], 'INVALID_INPUT', 'Op 1: setText needs a block ID and markdown'],
    [
      'setText of a layout',
      [{ setText: layout, markdown: 'x' }],
      'INVALID_INPUT',
      `Op 1: block ${layout} is a column layout; it has no text. Target a block inside one of its columns.`,
    ],
    [
      'setText of a code block',
      [{ setText: codeBlock, markdown: 'x' }],
      'INVALID_INPUT',
      `Op 1: block ${codeBlock} is a codeBlock, which has no inline text to set`,
    ],
    ['setText of a divider', [{ setText: divider, markdown: 'x' }], 'INVALID_INPUT', `Op 1: block ${divider} is a divider, which has no inline text to set`],
    [
      'setText of two paragraphs',
      [{ setText: para, markdown: 'one\n\ntwo' }],
      'INVALID_INPUT',
      'Op 1: setText takes the text of one block, not several; use replace',
    ],
    [
      'setText of a code fence',
      [{ setText: para, markdown: '```\ncode\n```' }],
      'INVALID_INPUT',
      'Op 1: setText takes inline Markdown (text, bold, links), not a codeBlock; use replace',
    ],
    [
      'setText of a nested list',
      [{ setText: para, markdown: '- a\n  - b' }],
      'INVALID_INPUT',
      'Op 1: setText takes inline Markdown (text, bold, links), not a bulletListItem; use replace',
    ],
    [
      'an unknown op',
      [{ move: para }],
      'INVALID_INPUT',
      'Op 1: unknown op (use insert, frameBlock, databaseBlock, replace, delete, check or setText)',
    ],
    ['a later bad op after good ones', [{ setText: para, markdown: 'ok' }, { delete: 'gone' }], 'NOT_FOUND', 'Op 2: block not found: gone'],
  ];
  it.each(cases)('refuses %s', (_name, ops, codeName, message) => {
    const before = state(ydoc);
    const error = failure(() => applyBlockEdits(ydoc, ops));
    expect([error.code, error.message]).toEqual([codeName, message]);
    expect(state(ydoc)).toBe(before);
  });
});

describe('losing structured blocks and table features needs confirmation', () => {
  it('refuses to replace a paragraph holding an inline database without confirm, and does it with confirm', () => {
    const ydoc = page(doc(p('host', kids(database('db1'))), p('after')));
    const host = idOf(ydoc, 0);
    const error = failure(() => applyBlockEdits(ydoc, [{ replace: host, markdown: 'plain' }]));
    expect(error.code).toBe('CONFIRM_REQUIRED');
    expect(error.message).toBe(
      'Op 1: Replacing a block that holds a structured block (database) removes it for good. Ask the user, then repeat with confirm: true.',
    );
    applyBlockEdits(ydoc, [{ replace: host, markdown: 'plain' }], { confirm: true });
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('plain'), p('after'))));
  });

  it('names every structured type a deleted block holds', () => {
    const ydoc = page(
      doc(p('host', kids(blk('canvasFrame', { frameId: 'f' }), database('d'), blk('dailyTasks', {})))),
    );
    const error = failure(() => applyBlockEdits(ydoc, [{ delete: idOf(ydoc, 0) }]));
    expect(error.message).toBe(
      'Op 1: Deleting a block that holds a structured block (database, dailyTasks, canvasFrame) removes it for good. Ask the user, then repeat with confirm: true.',
    );
  });

  it('names the table features Markdown would lose, in order', () => {
    const ydoc = page(
      doc(
        table({ columnColors: JSON.stringify([{ text: 'red', background: null }]) }, [
          [{ text: 'a', attrs: { colspan: 2, colwidth: [100, 120] } }],
          ['b', 'c'],
        ]),
      ),
    );
    const error = failure(() => applyBlockEdits(ydoc, [{ replace: idOf(ydoc, 0), markdown: 'x' }]));
    expect([error.code, error.message]).toEqual([
      'CONFIRM_REQUIRED',
      "Op 1: Markdown can't keep this table's merged cells, colors, column widths; replacing it would lose them. Ask the user, then repeat with confirm: true.",
    ]);
  });

  it('deletes a plain table without asking', () => {
    const ydoc = page(doc(table({}, [['a', 'b']]), p('x')));
    applyBlockEdits(ydoc, [{ delete: idOf(ydoc, 0) }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('x'))));
  });
});

describe('applying a batch', () => {
  it('inserts at the end of a new, empty page leaving exactly the inserted blocks', () => {
    const ydoc = new Y.Doc();
    const result = applyBlockEdits(ydoc, [{ insert: '# Title\n\nBody', after: 'end' }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(h(1, 'Title'), p('Body'))));
    expect(result).toEqual({ applied: 1, newBlockIds: [ids(ydoc)] });
  });

  it('keeps a lone empty paragraph that an op names', () => {
    const ydoc = page(doc(p()));
    const only = idOf(ydoc, 0);
    applyBlockEdits(ydoc, [{ insert: 'first', after: 'start' }, { setText: only, markdown: 'kept' }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('first'), p('kept'))));
  });

  it('inserts right after a block, replaces in place, sets text and checks a to-do, in one transaction', () => {
    const ydoc = page(doc(p('a', kids(p('a child'))), todo(false, 'task'), p('c')));
    const [a, , task, c] = ids(ydoc);
    const origins: unknown[] = [];
    ydoc.on('afterTransaction', (tr: Y.Transaction) => origins.push(tr.origin));
    const result = applyBlockEdits(
      ydoc,
      [
        { insert: 'after a', after: a },
        { check: task, checked: true },
        { setText: task, markdown: 'done **well**' },
        { replace: c, markdown: '- one\n- two' },
      ],
      { origin: 'agent-test' },
    );
    expect(origins).toEqual(['agent-test']);
    expect(shape(readPage(ydoc))).toEqual(
      shape(doc(p('a', kids(p('a child'))), p('after a'), todo(true, 'done ', b('well')), li('one'), li('two'))),
    );
    expect(result.newBlockIds.map((list) => list.length)).toEqual([1, 0, 0, 2]);
    expect(ids(ydoc)).toContain(task);
  });

  it('keeps type, attributes and children when setting text, and empty Markdown gives empty text', () => {
    const ydoc = page(doc(callout('🔥', 'red', 'old', kids(p('child')))));
    applyBlockEdits(ydoc, [{ setText: idOf(ydoc, 0), markdown: '' }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(callout('🔥', 'red', kids(p('child'))))));
  });

  it('leaves one empty paragraph after deleting the only block', () => {
    const ydoc = page(doc(p('only')));
    applyBlockEdits(ydoc, [{ delete: idOf(ydoc, 0) }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p())));
  });

  it('removes a column with its last block, and the layout with its only column', () => {
    const ydoc = page(doc(columns([p('left')], [p('right')]), p('after')));
    const [, , left, , right] = ids(ydoc);
    applyBlockEdits(ydoc, [{ delete: left }]);
    const afterFirst = readPage(ydoc);
    expect(allBlocks(afterFirst).map((e) => e.block.type.name)).toEqual(['columnList', 'column', 'paragraph', 'paragraph']);
    applyBlockEdits(ydoc, [{ delete: right }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('after'))));
  });

  it('removes a layout whose only column is deleted, keeping the page valid', () => {
    const ydoc = page(doc(columns([p('inside')])));
    const column = idOf(ydoc, 1);
    applyBlockEdits(ydoc, [{ delete: column }]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p())));
    readPage(ydoc).check();
  });

  it('inserts a frame block with the caller’s title and page, and a database block outside columns', () => {
    const ydoc = page(doc(columns([p('l')], [p('r')])));
    const layout = idOf(ydoc, 0);
    const pageId = 'P'.repeat(21);
    applyBlockEdits(
      ydoc,
      [
        { frameBlock: { frameId: 'frame-1', caption: 'see' }, after: layout },
        { databaseBlock: { databaseId: 'db-9' }, after: 'end' },
      ],
      { pageId, frameTitles: { 'frame-1': 'Plan' } },
    );
    const blocks = allBlocks(readPage(ydoc)).map((e) => e.block);
    expect(blocks[blocks.length - 2].attrs).toEqual({ frameId: 'frame-1', pageId, title: 'Plan', caption: 'see' });
    expect(blocks[blocks.length - 1].attrs).toEqual({ databaseId: 'db-9' });
  });

  it('keeps hostile Markdown as text, not as structure or script', () => {
    const ydoc = page(doc(p('x')));
    applyBlockEdits(ydoc, [{ setText: idOf(ydoc, 0), markdown: '<img src=x onerror=alert(1)> [a](javascript:alert(1))' }]);
    const json = JSON.stringify(readPage(ydoc).toJSON());
    expect(json).not.toContain('javascript:');
    expect(json).not.toMatch(/"type":"image"/);
  });
});

describe('whole-page writes', () => {
  it('tells an empty page: nothing, or one paragraph of white space alone', () => {
    expect(isEmptyPage(new Y.Doc())).toBe(true);
    expect(isEmptyPage(page(doc(p('   '))))).toBe(true);
    expect(isEmptyPage(page(doc(p('a'))))).toBe(false);
    expect(isEmptyPage(page(doc(p(), p())))).toBe(false);
    expect(isEmptyPage(page(doc(p(kids(p())))))).toBe(false);
    expect(isEmptyPage(page(doc(hr())))).toBe(false);
  });

  it('seeds only an empty fragment, with the seed origin', () => {
    const ydoc = new Y.Doc();
    const origins: unknown[] = [];
    ydoc.on('afterTransaction', (tr: Y.Transaction) => origins.push(tr.origin));
    expect(seedPage(ydoc)).toBe(true);
    expect(seedPage(ydoc)).toBe(false);
    expect(origins.filter((o) => o !== null)).toEqual(['editor-seed']);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p())));
  });

  it('appends after removing the lone empty paragraph, returning the new ids', () => {
    const ydoc = page(doc(p()));
    const added = [p('one', kids(p('two')))];
    const newIds = appendBlocks(ydoc, added);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('one', kids(p('two'))))));
    expect(newIds).toEqual(ids(ydoc));
    expect(appendBlocks(ydoc, [])).toEqual([]);
  });

  it('appends to the end of a page with content', () => {
    const ydoc = page(doc(p('a')));
    appendBlocks(ydoc, [p('b')]);
    expect(shape(readPage(ydoc))).toEqual(shape(doc(p('a'), p('b'))));
  });

  it('replaces the whole content', () => {
    const ydoc = page(doc(p('a'), p('b')));
    replacePageContent(ydoc, doc(h(2, 'new')));
    expect(shape(readPage(ydoc))).toEqual(shape(doc(h(2, 'new'))));
  });
});

describe('a write an editor holds back is made before a page is written without it', () => {
  // The editor holds a long paste's write for a moment; a write that went ahead of it would be written over.
  const cases: [string, PMNode, (ydoc: Y.Doc) => unknown, PMNode][] = [
    ['appending', doc(p('a')), (ydoc) => appendBlocks(ydoc, [p('b')]), doc(p('a'), p('held'), p('b'))],
    ['a batch of block edits', doc(p('a')), (ydoc) => applyBlockEdits(ydoc, [{ insert: 'x', after: 'end' }]), doc(p('a'), p('held'), p('x'))],
    ['seeding', doc(), (ydoc) => seedPage(ydoc), doc(p('held'))],
    ['replacing everything', doc(p('a')), (ydoc) => replacePageContent(ydoc, doc(h(2, 'new'))), doc(h(2, 'new'))],
  ];
  it.each(cases)('%s', (_name, start, write, expected) => {
    const ydoc = new Y.Doc();
    if (start.child(0).childCount > 0) writeFragment(pageFragment(ydoc), start, 'storage');
    const order: string[] = [];
    holdWrite(ydoc, () => {
      order.push('held');
      appendBlocks(ydoc, [p('held')]);
    });
    ydoc.on('beforeTransaction', () => order.push('write'));
    write(ydoc);
    expect(order[0]).toBe('held');
    expect(hasHeldWrites(ydoc)).toBe(false);
    expect(shape(readPage(ydoc))).toEqual(shape(expected));
  });
});
