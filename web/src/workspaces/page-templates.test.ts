import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import { openTestManager } from '../documents/testing/test-manager';
import { createPageTemplate, getPageTemplate, listPageTemplates, updatePageTemplate } from '../documents/page-templates';
import { createNode, setEncrypted, setFolderRole, trashNode } from '../documents/tree-changes';
import { LOCKED_NEW_PAGE } from '../documents/inherit-encryption';
import { setEncryptNewPages } from '../documents/user-doc';
import { getNode } from '../documents/tree-queries';
import { templatesMap } from '../model/node-record';
import { pageFragment, readPage, writeFragment } from '../editor/schema';
import { forEachBlock } from '../editor/schema/walk';
import { database, doc, h, p } from '../editor/schema/test-notation';
import { pageTemplateActions, STARTER_TEMPLATES } from './page-templates';

let manager: DocManager;
let index: Y.Doc;
let close: () => void;

beforeEach(async () => {
  ({ manager, index, close } = await openTestManager());
});
afterEach(() => close());

const actions = (docs: Pick<DocManager, 'openPage' | 'discard'> = manager) => pageTemplateActions({ index, docs, userId: 'u1', workspaceId: 'w1', today: () => '2026-12-08' });

async function writeContent(pageId: string, content: ReturnType<typeof doc>): Promise<void> {
  const page = await manager.openPage(pageId);
  writeFragment(pageFragment(page.doc), content, 'local');
  page.release();
}

/** The page's blocks as "type:text" lines, with a to-do's state. */
async function blocksOf(pageId: string): Promise<string[]> {
  const page = await manager.openPage(pageId);
  const lines: string[] = [];
  forEachBlock(readPage(page.doc), ({ block }) => {
    const kind = block.type.name === 'heading' ? 'h' + block.attrs.level : block.type.name === 'checkListItem' ? `todo(${block.attrs.checked})` : block.type.name;
    lines.push(kind + ':' + block.textContent);
  });
  page.release();
  return lines;
}

describe('the template records', () => {
  it('read a stored cover leniently, clamping its position', () => {
    const record = createPageTemplate(index, { name: 'T', userId: 'u1' });
    index.transact(() => templatesMap(index).get(record.id)!.set('cover', { kind: 'gallery', value: 'solid-blue', positionY: 140 }));
    expect(getPageTemplate(index, record.id)!.cover).toEqual({ kind: 'gallery', value: 'solid-blue', positionY: 100 });
  });

  it('keep only what a patch names, and drop empty texts', () => {
    const record = createPageTemplate(index, { name: '  Plan ', description: ' d ', icon: '📅', userId: 'u1' });
    expect(record).toMatchObject({ name: 'Plan', description: 'd', icon: '📅', createdBy: 'u1' });
    updatePageTemplate(index, record.id, { description: '', fullWidth: true });
    const updated = getPageTemplate(index, record.id)!;
    expect(updated).toMatchObject({ name: 'Plan', icon: '📅', fullWidth: true });
    expect(updated.description).toBeUndefined();
  });

  it.each([
    ['placing after a template that is not there', () => createPageTemplate(index, { name: 'x', after: 'nope', userId: 'u1' }), 'Unknown template: nope'],
    ['updating a template that is not there', () => updatePageTemplate(index, 'nope', { name: 'x' }), 'Unknown template: nope'],
    ['a link cover that is not https', () => createPageTemplate(index, { name: 'x', cover: { kind: 'url', value: 'http://e.com/c', positionY: 50 }, userId: 'u1' }), 'A link cover must be an https address'],
  ])('refuse %s', (_case, run, message) => {
    expect(run).toThrow(message);
  });
});

describe('template actions', () => {
  it('make a page titled with the day, its content copied with the day', async () => {
    const template = createPageTemplate(index, { name: 'Standup {{date}}', icon: '🗓', userId: 'u1' });
    await writeContent(template.id, doc(p('Notes of {{date}}')));
    const pageId = await actions().newPageFromTemplate({ templateId: template.id, today: '2026-12-08' });
    expect(getNode(index, pageId)).toMatchObject({ title: 'Standup 2026-12-08', icon: '🗓' });
    expect(await blocksOf(pageId)).toEqual(['paragraph:Notes of 2026-12-08']);
  });

  it('put new pages in the inbox, or at the root when the inbox is in the trash', async () => {
    createNode(index, { id: 'inbox', kind: 'folder', parentId: null, userId: 'u1' });
    setFolderRole(index, 'inbox', 'inbox');
    const first = await actions().newPageFromStarter({ starterId: 'brainstorm' });
    expect(getNode(index, first)!.parentId).toBe('inbox');
    trashNode(index, 'inbox');
    const second = await actions().newPageFromStarter({ starterId: 'brainstorm' });
    expect(getNode(index, second)!.parentId).toBeNull();
    expect(getNode(index, second)!.title).toBe('Brainstorm — 2026-12-08');
  });

  it('apply a template to an empty page only, filling its title', async () => {
    const template = createPageTemplate(index, { name: 'Daily', icon: '☀️', userId: 'u1' });
    await writeContent(template.id, doc(h(2, 'Today')));
    createNode(index, { id: 'empty', kind: 'page', parentId: null, userId: 'u1' });
    createNode(index, { id: 'full', kind: 'page', title: 'Mine', parentId: null, userId: 'u1' });
    await writeContent('full', doc(p('my text')));
    expect(await actions().applyTemplateToPage({ pageId: 'full', templateId: template.id })).toBe(false);
    expect(await blocksOf('full')).toEqual(['paragraph:my text']);
    expect(await actions().applyTemplateToPage({ pageId: 'empty', templateId: template.id })).toBe(true);
    expect(getNode(index, 'empty')).toMatchObject({ title: 'Daily', icon: '☀️' });
    expect(await blocksOf('empty')).toEqual(['h2:Today']);
  });

  it('never replace text that reaches the page while the template opens', async () => {
    const template = createPageTemplate(index, { name: 'Daily', userId: 'u1' });
    await writeContent(template.id, doc(h(2, 'Today')));
    createNode(index, { id: 'target', kind: 'page', parentId: null, userId: 'u1' });
    // Another tab types into the page while the template is being opened.
    const docs: Pick<DocManager, 'openPage' | 'discard'> = {
      discard: (name) => manager.discard(name),
      openPage: async (pageId) => {
        const handle = await manager.openPage(pageId);
        if (pageId === template.id) await writeContent('target', doc(p('typed elsewhere')));
        return handle;
      },
    };
    expect(await actions(docs).applyTemplateToPage({ pageId: 'target', templateId: template.id })).toBe(false);
    expect(await blocksOf('target')).toEqual(['paragraph:typed elsewhere']);
  });

  it('save a page as a template without its inline databases, keeping "{{date}}"', async () => {
    createNode(index, { id: 'src', kind: 'page', title: ' Retro ', icon: '🔁', parentId: null, userId: 'u1' });
    await writeContent('src', doc(p('On {{date}}'), database('db1'), p('end')));
    const saved = await actions().saveAsTemplate({ pageId: 'src' });
    expect(saved.strippedDatabases).toBe(1);
    expect(getPageTemplate(index, saved.templateId)).toMatchObject({ name: 'Retro', icon: '🔁' });
    expect(await blocksOf(saved.templateId)).toEqual(['paragraph:On {{date}}', 'paragraph:end']);
  });

  it('duplicate an unnamed template as "Copy" right after it, dates unfilled', async () => {
    const first = createPageTemplate(index, { name: '', userId: 'u1' });
    const last = createPageTemplate(index, { name: 'Last', userId: 'u1' });
    await writeContent(first.id, doc(p('Due {{date}}')));
    const copyId = await actions().duplicatePageTemplate({ templateId: first.id });
    expect(listPageTemplates(index).map((record) => [record.id, record.name])).toEqual([
      [first.id, ''],
      [copyId, 'Copy'],
      [last.id, 'Last'],
    ]);
    expect(await blocksOf(copyId)).toEqual(['paragraph:Due {{date}}']);
  });

  it.each([
    ['a page from an unknown template', () => actions().newPageFromTemplate({ templateId: 'nope' }), 'Unknown page template: nope'],
    ['a page from an unknown starter', () => actions().newPageFromStarter({ starterId: 'nope' }), 'Unknown starter template: nope'],
    ['adding an unknown starter', () => actions().addStarterTemplate({ starterId: 'nope' }), 'Unknown starter template: nope'],
    ['duplicating an unknown template', () => actions().duplicatePageTemplate({ templateId: 'nope' }), 'Unknown page template: nope'],
    ['saving an unknown page', () => actions().saveAsTemplate({ pageId: 'nope' }), 'Unknown page: nope'],
  ])('refuse %s', async (_case, run, message) => {
    await expect(run()).rejects.toThrow(message);
  });
});

describe('pages from templates and encryption', () => {
  type Case = [string, { parentEncrypted: boolean; encryptNewPages?: boolean; pagesOpen: boolean }, boolean, string | null];
  const cases: Case[] = [
    ['under an encrypted parent', { parentEncrypted: true, pagesOpen: true }, true, null],
    ['under a plain parent', { parentEncrypted: false, pagesOpen: true }, false, null],
    ['under a plain parent, for a person who encrypts new pages', { parentEncrypted: false, encryptNewPages: true, pagesOpen: true }, true, null],
    ['under an encrypted parent while the keys are locked', { parentEncrypted: true, pagesOpen: false }, false, LOCKED_NEW_PAGE],
  ];

  it.each(cases)('a page from a template or a starter %s', async (_case, setup, encrypted, notice) => {
    createNode(index, { id: 'parent', kind: 'page', parentId: null, userId: 'u1' });
    if (setup.parentEncrypted) setEncrypted(index, ['parent'], true);
    const userHandle = await manager.openUser('u1');
    if (setup.encryptNewPages) setEncryptNewPages(userHandle.doc, true);
    const notices: string[] = [];
    const encrypting = pageTemplateActions({
      index,
      docs: manager,
      userId: 'u1',
      workspaceId: 'w1',
      today: () => '2026-12-08',
      user: userHandle.doc,
      encryptedPagesOpen: () => setup.pagesOpen,
      notify: (message) => notices.push(message),
    });
    const template = createPageTemplate(index, { name: 'Standup {{date}}', userId: 'u1' });
    await writeContent(template.id, doc(p('Notes')));
    const fromTemplate = await encrypting.newPageFromTemplate({ templateId: template.id, parentId: 'parent' });
    const fromStarter = await encrypting.newPageFromStarter({ starterId: 'brainstorm', parentId: 'parent' });
    userHandle.release();
    for (const id of [fromTemplate, fromStarter]) expect(getNode(index, id)!.encrypted === true).toBe(encrypted);
    expect(notices).toEqual(notice ? [notice, notice] : []);
    expect(await blocksOf(fromTemplate)).toEqual(['paragraph:Notes']);
  });
});

describe('starter templates', () => {
  const expected: Record<string, string[]> = {
    'meeting-notes': ['h2:Attendees', 'bulletListItem:', 'h2:Agenda', 'bulletListItem:', 'h2:Notes', 'bulletListItem:', 'h2:Action items', 'todo(false):'],
    brainstorm: ['h2:Question to answer', 'paragraph:', 'h2:Ideas', 'bulletListItem:', 'h2:Decisions & next steps', 'todo(false):'],
    'project-brief': ['h2:Overview', 'paragraph:', 'h2:Goals', 'bulletListItem:', 'h2:Scope', 'bulletListItem:', 'h2:Milestones', 'todo(false):', 'h2:Open questions', 'bulletListItem:'],
    'weekly-review': ['h2:Highlights', 'bulletListItem:', 'h2:What worked', 'bulletListItem:', 'h2:What to improve', 'bulletListItem:', 'h2:Priorities for next week', 'todo(false):'],
  };

  it.each(STARTER_TEMPLATES.map((starter) => [starter.id, starter] as const))('%s holds exactly its blocks, as a page and as a template', async (id, starter) => {
    const pageId = await actions().newPageFromStarter({ starterId: id });
    expect(await blocksOf(pageId)).toEqual(expected[id]);
    expect(getNode(index, pageId)).toMatchObject({ icon: starter.icon });
    const templateId = await actions().addStarterTemplate({ starterId: id });
    expect(getPageTemplate(index, templateId)).toMatchObject({ name: starter.name, description: starter.description, icon: starter.icon });
    expect(await blocksOf(templateId)).toEqual(expected[id]);
  });

  it('never leave the empty task as bracket text', async () => {
    const pageId = await actions().newPageFromStarter({ starterId: 'meeting-notes' });
    expect((await blocksOf(pageId)).join('\n')).not.toContain('[ ]');
  });
});

