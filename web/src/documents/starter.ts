// Starter content of a new workspace. "para" lays out five folders (Projects, Areas, Resources, Archives and an
// Inbox for capturing) with a welcome page and a welcome canvas; the caller fills those from the returned Markdown
// and the canvas note, since page content is written by the editor's converters, not here.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { settingsMap } from '../model/node-record';
import { pageAddress } from '../model/page-address';
import { ORIGIN_LOCAL } from './origins';
import { createNode } from './tree-changes';

export interface StarterResult {
  welcomePageId: string | null;
  welcomeMarkdown: string | null;
  welcomeCanvasId: string | null;
}

export const WELCOME_CANVAS_NOTE =
  'This is a canvas: an endless board. Drag the empty space to move around, pinch or hold ⌘ or Ctrl and scroll to ' +
  'zoom. Everything here can be moved, changed or deleted.';

const FOLDERS = [
  ['Inbox', 'lucide:inbox'],
  ['Projects', 'lucide:folder-kanban'],
  ['Areas', 'lucide:layers'],
  ['Resources', 'lucide:library'],
  ['Archives', 'lucide:archive'],
] as const;

export function welcomeMarkdown(canvasId: string): string {
  return `Norvane keeps your notes on this device, in a tree of pages, folders and databases. This page is a short tour; change it or delete it whenever you like.

## Try it

- [ ] Type "/" on an empty line to open the slash menu and add any kind of block.
- [ ] Type "[[" to link to another page.
- [ ] Press Ctrl+K (⌘K on a Mac) to search everything.
- [ ] Open the Welcome canvas next to this page.
- [ ] Make a database from the slash menu to keep rows with properties.
- [ ] Open today's journal from the sidebar.

## Folders that keep you organized

The five folders follow a simple method: Projects for work with an end, Areas for what you keep up over time, Resources for topics you collect, Archives for what is done, and the Inbox for everything new. They are ordinary folders: rename, move or delete them freely.

## Capture first, sort later

New notes go to the Inbox. Write things down quickly, and move them to their place when you have a moment.

## Daily notes

Every day has its own journal page. Use it for plans, meetings and thoughts; earlier days stay one click away.

## Pages, blocks and databases

A page is made of blocks: text, headings, lists, tables, code, equations and media. Drag a block by its handle to move it. A database holds rows with properties, shown as a table or a board, and every row is a page of its own.

## Canvas

A canvas is an endless board for notes, shapes and drawings. Every page has one: switch a page to its canvas, or start with the [Welcome canvas](${pageAddress(canvasId)}).

## Your notes are yours

Export any workspace as Markdown files at any time, and import notes from other note applications.
`;
}

export function applyStarter(
  doc: Y.Doc,
  kind: string,
  options: { workspaceName: string; userId: string },
): StarterResult {
  if (kind !== 'para') {
    doc.transact(() => settingsMap(doc).set('name', options.workspaceName), ORIGIN_LOCAL);
    return { welcomePageId: null, welcomeMarkdown: null, welcomeCanvasId: null };
  }
  const { userId } = options;
  const welcomePageId = newId();
  const welcomeCanvasId = newId();
  doc.transact(() => {
    const settings = settingsMap(doc);
    settings.set('name', options.workspaceName);
    const ids = FOLDERS.map(([title, icon]) => createNode(doc, { kind: 'folder', title, icon, parentId: null, userId }).id);
    settings.set('inboxFolderId', ids[0]);
    settings.set('archiveFolderId', ids[4]);
    createNode(doc, { id: welcomePageId, kind: 'page', title: 'Welcome to Norvane', parentId: ids[0], userId });
    createNode(doc, { id: welcomeCanvasId, kind: 'page', title: 'Welcome canvas', mode: 'canvas', parentId: ids[0], userId });
  }, ORIGIN_LOCAL);
  return { welcomePageId, welcomeMarkdown: welcomeMarkdown(welcomeCanvasId), welcomeCanvasId };
}
