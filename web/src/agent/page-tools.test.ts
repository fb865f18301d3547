import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../documents/origins';
import { pageFragment } from '../editor/schema';
import { putRaw, fieldsOf } from '../canvas/test-canvas';
import { createPageTemplate } from '../documents/page-templates';
import { setEncrypted, setFolderRole, trashNode } from '../documents/tree-changes';
import { getNode, listChildren, listNodes } from '../documents/tree-queries';
import { isExpanded, setEncryptNewPages } from '../documents/user-doc';
import { attrs, database, doc, h, mention, p, blk } from '../editor/schema/test-notation';
import { EDIT_WAITS } from './page-tools';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const ENCRYPTED = 'This page is end-to-end encrypted. Open it in the Norvane app.';
const TREE = `
  folder Inbox
  folder Projects
    page Plan
  page Board
  database Tasks
  page Secret
`;

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace(TREE);
  setEncrypted(w.index, ['Secret'], true);
});
afterEach(() => w.close());

const frame = (id: string) => blk('canvasFrame', { frameId: id, pageId: 'Board', title: 'Sketch' }, attrs({ id: 'f1' }));

describe('read_page', () => {
  it('reads a page as wrapped Markdown with page titles for mentions', async () => {
    await w.writeBlocks('Plan', doc(h(1, attrs({ id: 'b1' }), 'Goals'), p(attrs({ id: 'b2' }), 'See ', mention('Board'))));
    const answer = await w.call('read_page', { pageId: 'Plan' });
    expect(answer).toMatchObject({ id: 'Plan', title: 'Plan', path: ['Projects', 'Plan'], isRow: false, truncated: false });
    expect(answer.content).toMatch(/^<note_content>\n# Goals\n\nSee .*Board.*\n<\/note_content>$/s);
  });

  it('cuts a long page at 16000 characters and says so', async () => {
    await w.writePage('Plan', 'x'.repeat(20000));
    const answer = await w.call('read_page', { pageId: 'Plan' });
    expect(answer.truncated).toBe(true);
    expect((answer.content as string).length).toBe('<note_content>\n\n</note_content>'.length + 16000);
  });

  it.each([
    ['a missing page', 'Nowhere', 'Page not found: Nowhere'],
    ['a folder', 'Projects', 'Page not found: Projects'],
    ['an encrypted page', 'Secret', ENCRYPTED],
  ])('refuses %s', async (_, pageId, error) => {
    expect(await w.call('read_page', { pageId })).toEqual({ error, pageId });
  });

  it('counts a page in the trash as missing', async () => {
    trashNode(w.index, 'Projects');
    expect(await w.call('read_page', { pageId: 'Plan' })).toEqual({ error: 'Page not found: Plan', pageId: 'Plan' });
  });
});

describe('update_page', () => {
  it('replaces the body from Markdown and the title, reporting both versions and the changed blocks', async () => {
    await w.writePage('Plan', 'Old text');
    const result = await w.call('update_page', { pageId: 'Plan', title: 'New plan', markdown: '# Fresh\n\nNew text' });
    expect(result).toMatchObject({
      ok: true,
      kind: 'page_edit',
      pageId: 'Plan',
      summary: 'Updated "New plan"',
      beforeTitle: 'Plan',
      afterTitle: 'New plan',
      beforeMarkdown: 'Old text\n',
      afterMarkdown: '# Fresh\n\nNew text\n',
      madeInBrowser: true,
    });
    expect(await w.markdownOf('Plan')).toBe('# Fresh\n\nNew text');
    expect(getNode(w.index, 'Plan')!.title).toBe('New plan');
    expect(w.activity.map(([pageId, steps]) => [pageId, steps.map((step) => step.k)])).toEqual([['Plan', ['remove', 'insert']]]);
  });

  it('refuses a new body for a page holding a canvas frame, but renames it with a title alone', async () => {
    await w.writeBlocks('Plan', doc(p(attrs({ id: 'b1' }), 'Intro'), frame('fr1'), database('Tasks')));
    expect(await w.call('update_page', { pageId: 'Plan', markdown: 'Gone' })).toEqual({
      error: 'Page contains structured block(s) that Markdown cannot preserve (canvasFrame, database).',
      pageId: 'Plan',
    });
    expect(await w.call('update_page', { pageId: 'Plan', title: 'Kept', summary: 'Renamed it' })).toMatchObject({ afterTitle: 'Kept', summary: 'Renamed it' });
    expect(await w.blockIds('Plan')).toEqual(['b1', 'f1', expect.any(String)]);
  });

  it.each([
    ['neither title nor body', { pageId: 'Plan' }, 'Provide at least title or markdown to update.'],
    ['a folder', { pageId: 'Projects', title: 'X' }, 'Only pages can be edited.'],
    ['a database', { pageId: 'Tasks', title: 'X' }, 'Only pages can be edited.'],
    ['an encrypted page', { pageId: 'Secret', markdown: 'x' }, ENCRYPTED],
    ['a summary over 120 characters', { pageId: 'Plan', title: 'X', summary: 's'.repeat(121) }, 'summary must have at most 120 characters'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('update_page', input)).toEqual({ error, pageId: input.pageId });
    expect(getNode(w.index, input.pageId)!.title).toBe(input.pageId);
  });

  it('refuses a page in the trash', async () => {
    trashNode(w.index, 'Plan');
    expect(await w.call('update_page', { pageId: 'Plan', title: 'X' })).toEqual({ error: 'Cannot edit a page in the trash', pageId: 'Plan' });
  });
});

describe('create_page', () => {
  it('creates a page from Markdown in the Inbox, marked as written by the AI', async () => {
    setFolderRole(w.index, 'inbox', 'Inbox');
    const result = await w.call('create_page', { title: 'Ideas', markdown: '- one\n- two' });
    expect(result).toMatchObject({ ok: true, kind: 'page_create', title: 'Ideas', path: ['Inbox', 'Ideas'], summary: 'Created "Ideas"', madeInBrowser: true });
    expect(result.mode).toBeUndefined();
    const node = getNode(w.index, result.pageId as string)!;
    expect(node).toMatchObject({ parentId: 'Inbox', origin: { by: 'ai', model: 'test-model', reviewed: false } });
    expect(await w.markdownOf(node.id)).toBe('- one\n- two');
    expect(isExpanded(w.userDoc, 'Inbox')).toBe(true);
  });

  it('goes to the root when the inbox folder is in the trash, and opens as a canvas when asked', async () => {
    setFolderRole(w.index, 'inbox', 'Inbox');
    trashNode(w.index, 'Inbox');
    const result = await w.call('create_page', { title: 'Sketch', mode: 'canvas' });
    expect(result).toMatchObject({ mode: 'canvas', path: ['Sketch'] });
    expect(getNode(w.index, result.pageId as string)).toMatchObject({ parentId: null, mode: 'canvas' });
    expect(await w.markdownOf(result.pageId as string)).toBe('');
  });

  it('copies a page template with its icon and the day filled in, titled as asked', async () => {
    const template = createPageTemplate(w.index, { name: 'Meeting', icon: '📝', userId: 'u1' });
    await w.writePage(template.id, 'Agenda');
    const result = await w.call('create_page', { templateId: template.id, title: 'Standup', parentId: 'Projects' });
    expect(result).toMatchObject({ ok: true, title: 'Standup', path: ['Projects', 'Standup'] });
    const node = getNode(w.index, result.pageId as string)!;
    expect(node).toMatchObject({ icon: '📝', origin: { by: 'ai', reviewed: false } });
    expect(await w.markdownOf(node.id)).toBe('Agenda');
  });

  it('fills a template\'s day in the person\'s time zone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-08T23:30:00Z'));
    try {
      const template = createPageTemplate(w.index, { name: 'Daily {{date}}', userId: 'u1' });
      await w.writePage(template.id, 'Notes for {{date}}');
      const result = await w.call('create_page', { templateId: template.id }, { timeZone: 'Asia/Tokyo' });
      expect(result.title).toBe('Daily 2026-12-09');
      expect(await w.markdownOf(result.pageId as string)).toBe('Notes for 2026-12-09');
    } finally {
      vi.useRealTimers();
    }
  });

  it('refuses a page that would have to be encrypted, since the agent writes plain pages only', async () => {
    setEncryptNewPages(w.userDoc, true);
    const before = listNodes(w.index).length;
    expect(await w.call('create_page', { title: 'Private' })).toEqual({
      error: 'New pages are end-to-end encrypted for this person, which the agent cannot do. Create it in the Norvane app.',
    });
    expect(await w.call('create_database', { title: 'Private' })).toMatchObject({ error: expect.stringMatching(/^New pages are end-to-end encrypted/) });
    expect(listNodes(w.index)).toHaveLength(before);
  });

  it.each([
    ['both Markdown and a template', { title: 'A', markdown: 'x', templateId: 't' }, 'Give either markdown or templateId, not both.'],
    ['no title and no template', { markdown: 'x' }, 'Give a title (or a templateId).'],
    ['a blank title', { title: '  ' }, 'Give a title (or a templateId).'],
    ['a missing parent', { title: 'A', parentId: 'Nowhere' }, 'Parent not found: Nowhere'],
    ['a database as the parent', { title: 'A', parentId: 'Tasks' }, 'Cannot create a regular page directly inside a database.'],
    ['an unknown template', { templateId: 'nope' }, 'Page template not found: nope'],
    ['an encrypted parent', { title: 'A', parentId: 'Secret' }, ENCRYPTED],
  ])('refuses %s and creates nothing', async (_, input, error) => {
    const before = listChildren(w.index, null).length;
    expect(await w.call('create_page', input)).toEqual({ error });
    expect(listChildren(w.index, null).length).toBe(before);
  });
});

describe('edit_blocks', () => {
  beforeEach(async () => {
    await w.writeBlocks('Plan', doc(h(2, attrs({ id: 'b1' }), 'Goals'), p(attrs({ id: 'b2' }), 'Ship it'), database('Tasks')));
  });

  it('applies the ops in order and lists what they touched and made', async () => {
    const result = await w.call('edit_blocks', { pageId: 'Plan', ops: [{ setText: 'b2', markdown: 'Ship **soon**' }, { insert: 'New line', after: 'b1' }] });
    expect(result).toMatchObject({ ok: true, kind: 'block_edit', title: 'Plan', applied: 2, summary: 'Edited 2 block(s) in "Plan"', madeInBrowser: true });
    const newIds = result.newBlockIds as string[];
    expect(newIds).toHaveLength(1);
    expect(result.changedBlockIds).toEqual(['b2', ...newIds]);
    expect(result.afterMarkdown).toMatch(/^## Goals\n\nNew line\n\nShip \*\*soon\*\*\n/);
    expect(w.activity).toEqual([['Plan', [{ k: 'insert', blocks: newIds }, { k: 'change', blocks: ['b2'] }]]]);
  });

  it('is taken back by the page\'s undo as one step', async () => {
    const before = await w.markdownOf('Plan');
    const undo = await w.withPage('Plan', (doc) => new Y.UndoManager(pageFragment(doc), { trackedOrigins: new Set([ORIGIN_LOCAL]) }));
    await w.call('edit_blocks', { pageId: 'Plan', ops: [{ delete: 'b1' }, { insert: 'More', after: 'end' }] });
    undo.undo();
    expect(await w.markdownOf('Plan')).toBe(before);
  });

  it('asks before deleting a database block and changes nothing', async () => {
    const [, , tableId] = await w.blockIds('Plan');
    const before = await w.markdownOf('Plan');
    const result = await w.call('edit_blocks', { pageId: 'Plan', ops: [{ delete: tableId }] });
    expect(result).toEqual({
      ok: true,
      kind: 'blocks_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      pageId: 'Plan',
      pageTitle: 'Plan',
      ops: [{ delete: tableId }],
      reason: 'Op 1: Deleting a block that holds a structured block (database) removes it for good. Ask the user, then repeat with confirm: true.',
      title: 'Change blocks of "Plan"',
      message: EDIT_WAITS,
    });
    expect(await w.markdownOf('Plan')).toBe(before);
    expect(w.activity).toEqual([]);
  });

  it.each([
    ['the quoted instruction', { confirm: true, userInstruction: 'remove the task table' }, {}, { reason: 'quote', quote: 'remove the task table' }],
    ['the setting', {}, { allowWithoutAsking: true }, { reason: 'setting' }],
  ])('deletes it at once with %s', async (_, extra, over, doneWithoutAsking) => {
    w.say('Please remove the task table from my plan');
    const [, , tableId] = await w.blockIds('Plan');
    const result = await w.call('edit_blocks', { pageId: 'Plan', ops: [{ delete: tableId }], ...extra }, over);
    expect(result).toMatchObject({ kind: 'block_edit', doneWithoutAsking });
    expect(await w.blockIds('Plan')).toEqual(['b1', 'b2']);
  });

  it('refuses the whole batch when one op fails, naming it', async () => {
    const result = await w.call('edit_blocks', { pageId: 'Plan', ops: [{ delete: 'b1' }, { setText: 'b1', markdown: 'x' }] });
    expect(result).toEqual({ error: 'Op 2: block b1 was removed by an earlier op', pageId: 'Plan' });
    expect(await w.blockIds('Plan')).toEqual(['b1', 'b2', expect.any(String)]);
  });

  it('shows a database and a canvas frame in the page after checking what they name', async () => {
    // The frame lies on the page's own canvas, the page frame blocks name by default.
    await w.withPage('Plan', (doc) => {
      putRaw(doc, 'fr1', fieldsOf('frame', 'fr1', { title: 'Sketch' }));
      putRaw(doc, 'n1', fieldsOf('note', 'n1'));
    });
    const ok = await w.call('edit_blocks', { pageId: 'Plan', ops: [{ frameBlock: { frameId: 'fr1' }, after: 'end' }, { databaseBlock: { databaseId: 'Tasks' }, after: 'b1' }] });
    expect(ok).toMatchObject({ kind: 'block_edit', applied: 2 });
    expect(await w.call('edit_blocks', { pageId: 'Plan', ops: [{ frameBlock: { frameId: 'n1' }, after: 'end' }] })).toEqual({
      error: 'n1 is a note: only frames can be shown in a page',
      pageId: 'Plan',
    });
    expect(await w.call('edit_blocks', { pageId: 'Plan', ops: [{ frameBlock: { frameId: 'zz' }, after: 'end' }] })).toEqual({ error: 'Frame not found: zz', pageId: 'Plan' });
    expect(await w.call('edit_blocks', { pageId: 'Plan', ops: [{ databaseBlock: { databaseId: 'Projects' }, after: 'end' }] })).toEqual({
      error: 'Projects is a folder: only databases can be shown as a database block',
      pageId: 'Plan',
    });
    expect(await w.call('edit_blocks', { pageId: 'Plan', ops: [{ databaseBlock: { databaseId: 'Gone' }, after: 'end' }] })).toEqual({ error: 'Database not found: Gone', pageId: 'Plan' });
  });

  it.each([
    ['no ops', { pageId: 'Plan', ops: [] }, 'ops must hold at least 1 item(s)'],
    ['more than 100 ops', { pageId: 'Plan', ops: Array.from({ length: 101 }, () => ({ insert: 'x', after: 'end' })) }, 'ops must hold at most 100 items'],
    ['an unknown op', { pageId: 'Plan', ops: [{ paint: 'b1' }] }, 'Op 1: unknown op (use insert, frameBlock, databaseBlock, replace, delete, check or setText)'],
    ['an encrypted page', { pageId: 'Secret', ops: [{ insert: 'x', after: 'end' }] }, ENCRYPTED],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('edit_blocks', input)).toEqual({ error, pageId: input.pageId });
  });
});
