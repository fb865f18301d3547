// Turns a page document's stored state into the plain text blocks and links that search and the link index keep.
// It reads the stored form only (the fragment "content", the canvas map "surface" and its note fragments), never the
// editor, so the data worker can run it on its own.
import * as Y from 'yjs';
import { canvasHitKey } from '../../model/canvas-hit-key';
import { noteFragmentName, PAGE_FRAGMENT } from '../../model/fragment';
import { journalIdOfDate } from '../../model/journal-date';
import { readFragment, type ElementNode, type TreeNode } from './fragment-tree';
import { LinkKind } from './link-kind';
import { internalLinkTarget } from './link-target';

export const MAX_BLOCK_TEXT = 20000;
export const MAX_PAGE_LINKS = 2000;
export const LINK_CONTEXT_LENGTH = 240;

export interface ExtractedBlock {
  /** The container's id, a canvas key, or null when the container has no id. */
  blockId: string | null;
  text: string;
}

export interface ExtractedLink {
  target: string;
  kind: LinkKind;
  blockId: string | null;
  context: string;
}

export interface ExtractOptions {
  pageTitle?(pageId: string): string | undefined;
  /** Links are looked for only when this is given. */
  links?: { pageId: string; workspaceId: string; journalExists?(journalId: string): boolean };
}

export interface ExtractedPage {
  blocks: ExtractedBlock[];
  links: ExtractedLink[];
}

interface BlockSource {
  blockId: string | null;
  content: ElementNode;
}

type TitleOf = (pageId: string) => string;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function attr(node: ElementNode, name: string): string {
  return text(node.attrs?.[name]);
}

function elements(nodes: TreeNode[] | undefined): ElementNode[] {
  return (nodes ?? []).filter((node): node is ElementNode => node.type !== 'text');
}

function joinNonEmpty(...parts: string[]): string {
  return parts.filter((part) => part !== '').join(' ');
}

/** Document blocks in order: a container gives its block, then its nested group is walked. */
function collectBlocks(nodes: TreeNode[] | undefined, out: BlockSource[]): BlockSource[] {
  for (const node of elements(nodes)) {
    if (node.type === 'blockContainer') {
      const [content, group] = node.content ?? [];
      const id = node.attrs?.id;
      if (content && content.type !== 'text') out.push({ blockId: typeof id === 'string' ? id : null, content });
      if (group && group.type !== 'text') collectBlocks([group], out);
    } else {
      collectBlocks(node.content, out);
    }
  }
  return out;
}

function inlineNodeText(node: TreeNode, titleOf: TitleOf): string {
  if (node.type === 'text') return (node as { text: string }).text;
  const element = node as ElementNode;
  switch (element.type) {
    case 'hardBreak':
      return '\n';
    case 'inlineEquation':
      return attr(element, 'latex');
    case 'pageMention':
      return titleOf(attr(element, 'pageId'));
    case 'dateMention':
      return attr(element, 'date');
    default:
      return '';
  }
}

function inlineText(nodes: TreeNode[] | undefined, titleOf: TitleOf): string {
  let result = '';
  for (const node of nodes ?? []) result += inlineNodeText(node, titleOf);
  return result;
}

function tableRows(table: ElementNode): ElementNode[][] {
  return elements(table.content)
    .filter((row) => row.type === 'tableRow')
    .map((row) => elements(row.content).filter((cell) => cell.type === 'tableCell'));
}

function tableText(table: ElementNode, titleOf: TitleOf): string {
  const rows = tableRows(table).map((cells) => cells.map((cell) => inlineText(cell.content, titleOf)));
  if (rows.every((cells) => cells.every((cell) => cell === ''))) return '';
  return rows.map((cells) => cells.join(' | ')).join('\n');
}

function blockText(block: ElementNode, titleOf: TitleOf): string {
  switch (block.type) {
    case 'codeBlock':
      return inlineText(block.content, titleOf);
    case 'equation':
      return attr(block, 'latex');
    case 'image':
      return joinNonEmpty(attr(block, 'alt'), attr(block, 'caption'));
    case 'attachment':
      return joinNonEmpty(attr(block, 'name'), attr(block, 'caption'));
    case 'bookmark':
      return joinNonEmpty(attr(block, 'title'), attr(block, 'url'));
    case 'pageLink':
      return titleOf(attr(block, 'pageId'));
    case 'table':
      return tableText(block, titleOf);
    case 'divider':
    case 'canvasFrame':
    case 'dailyTasks':
    case 'database':
      return '';
    default:
      return inlineText(block.content, titleOf);
  }
}

function linkContext(blockText: string, offset: number): string {
  if (blockText.length <= LINK_CONTEXT_LENGTH) return blockText;
  const start = Math.max(0, Math.min(offset - LINK_CONTEXT_LENGTH / 2, blockText.length - LINK_CONTEXT_LENGTH));
  return blockText.slice(start, start + LINK_CONTEXT_LENGTH);
}

interface LinkScope {
  pageId: string;
  workspaceId: string;
  journalExists?(journalId: string): boolean;
  titleOf: TitleOf;
}

/** Links of one run of inline nodes starting at `offset` within the block text; returns the offset after the run. */
function inlineLinks(
  nodes: TreeNode[] | undefined,
  offset: number,
  scope: LinkScope,
  found: (target: string, kind: LinkKind, offset: number) => void,
): number {
  for (const node of nodes ?? []) {
    if (node.type === 'text') {
      const href = (node as { href?: string }).href;
      const target = href === undefined ? null : internalLinkTarget(href, scope.workspaceId);
      if (target !== null) found(target, LinkKind.url, offset);
    } else if (node.type === 'pageMention') {
      found(attr(node as ElementNode, 'pageId'), LinkKind.mention, offset);
    } else if (node.type === 'dateMention' && scope.journalExists) {
      const journalId = journalIdOfDate(attr(node as ElementNode, 'date'));
      if (journalId !== null && scope.journalExists(journalId)) found(journalId, LinkKind.date, offset);
    }
    offset += inlineNodeText(node, scope.titleOf).length;
  }
  return offset;
}

function blockLinks(source: BlockSource, scope: LinkScope, out: ExtractedLink[]): void {
  const { content, blockId } = source;
  const push = (target: string, kind: LinkKind, context: string) => {
    if (target === '' || target === scope.pageId) return;
    out.push({ target, kind, blockId, context });
  };
  switch (content.type) {
    case 'pageLink':
      push(attr(content, 'pageId'), LinkKind.pageLink, linkContext(blockText(content, scope.titleOf), 0));
      return;
    case 'database':
      push(attr(content, 'databaseId'), LinkKind.database, '');
      return;
    case 'canvasFrame':
      push(attr(content, 'pageId'), LinkKind.canvasFrame, '');
      return;
    case 'divider':
    case 'dailyTasks':
    case 'equation':
    case 'image':
    case 'attachment':
    case 'bookmark':
      return;
  }
  const fullText = blockText(content, scope.titleOf);
  const found = (target: string, kind: LinkKind, offset: number) => push(target, kind, linkContext(fullText, offset));
  if (content.type !== 'table') {
    inlineLinks(content.content, 0, scope, found);
    return;
  }
  // Offsets run over the whole table text: " | " between the cells of a row, a line break after each row.
  let offset = 0;
  for (const cells of tableRows(content)) {
    cells.forEach((cell, index) => {
      if (index > 0) offset += 3;
      offset = inlineLinks(cell.content, offset, scope, found);
    });
    offset += 1;
  }
}

interface CanvasNote {
  key: string;
  blocks: BlockSource[];
}

function plainOrCollaborativeText(value: unknown): string {
  if (value instanceof Y.Text) return value.toString();
  return text(value);
}

const CANVAS_TEXT_FIELD: Record<string, string> = {
  text: 'text',
  shape: 'label',
  connector: 'label',
  frame: 'title',
  video: 'name',
  audio: 'name',
};

function readCanvas(doc: Y.Doc, titleOf: TitleOf): { notes: CanvasNote[]; texts: ExtractedBlock[] } {
  const notes: CanvasNote[] = [];
  const texts: ExtractedBlock[] = [];
  let surface: Y.Map<unknown>;
  try {
    surface = doc.getMap('surface');
  } catch {
    return { notes, texts };
  }
  for (const [key, value] of surface.entries()) {
    try {
      if (!(value instanceof Y.Map)) continue;
      const type = value.get('type');
      if (type === 'note') {
        if (key === 'page' || value.get('field') !== noteFragmentName(key)) continue;
        const blocks = collectBlocks(readFragment(doc.getXmlFragment(noteFragmentName(key))), []);
        notes.push({ key, blocks });
        for (const block of blocks) {
          const noteText = blockText(block.content, titleOf);
          if (noteText !== '') texts.push({ blockId: canvasHitKey(key, block.blockId), text: noteText });
        }
        continue;
      }
      const field = typeof type === 'string' ? CANVAS_TEXT_FIELD[type] : undefined;
      if (field === undefined) continue;
      const elementText = plainOrCollaborativeText(value.get(field)).trim();
      if (elementText !== '') texts.push({ blockId: canvasHitKey(key), text: elementText });
    } catch {
      // An element that cannot be read adds nothing; the rest of the canvas still counts.
    }
  }
  return { notes, texts };
}

// A fixed guid: without one, each Y.Doc draws a random uuid, a cost that shows when thousands of pages are read.
const READ_DOC_GUID = 'norvane-read';

/** A document only read here and thrown away. */
export function readOnlyDoc(): Y.Doc {
  return new Y.Doc({ guid: READ_DOC_GUID });
}

function readState(state: Uint8Array): Y.Doc | null {
  const doc = readOnlyDoc();
  try {
    Y.applyUpdate(doc, state);
    return doc;
  } catch {
    doc.destroy();
    return null;
  }
}

/**
 * Like `extractPage`, but null when the state cannot be read at all, so a caller can keep what it had instead of
 * taking an unreadable page for an empty one.
 */
export function tryExtractPage(state: Uint8Array | null, options: ExtractOptions = {}): ExtractedPage | null {
  if (state === null) return { blocks: [], links: [] };
  const doc = readState(state);
  if (doc === null) return null;
  try {
    const titleOf: TitleOf = (pageId) => options.pageTitle?.(pageId) ?? '';
    let documentBlocks: BlockSource[];
    let canvas: { notes: CanvasNote[]; texts: ExtractedBlock[] };
    try {
      documentBlocks = collectBlocks(readFragment(doc.getXmlFragment(PAGE_FRAGMENT)), []);
      canvas = readCanvas(doc, titleOf);
    } catch {
      return null;
    }
    const blocks: ExtractedBlock[] = [];
    for (const source of documentBlocks) {
      const blockTextValue = blockText(source.content, titleOf);
      if (blockTextValue !== '') blocks.push({ blockId: source.blockId, text: blockTextValue });
    }
    blocks.push(...canvas.texts);
    for (const block of blocks) {
      if (block.text.length > MAX_BLOCK_TEXT) block.text = block.text.slice(0, MAX_BLOCK_TEXT);
    }
    return { blocks, links: options.links ? findLinks(documentBlocks, canvas.notes, { ...options.links, titleOf }) : [] };
  } finally {
    doc.destroy();
  }
}

function findLinks(documentBlocks: BlockSource[], notes: CanvasNote[], scope: LinkScope): ExtractedLink[] {
  try {
    const links: ExtractedLink[] = [];
    for (const source of documentBlocks) blockLinks(source, scope, links);
    for (const note of notes) {
      for (const source of note.blocks) blockLinks({ ...source, blockId: canvasHitKey(note.key, source.blockId) }, scope, links);
    }
    return links.slice(0, MAX_PAGE_LINKS);
  } catch {
    return [];
  }
}

export function extractPage(state: Uint8Array | null, options: ExtractOptions = {}): ExtractedPage {
  return tryExtractPage(state, options) ?? { blocks: [], links: [] };
}
