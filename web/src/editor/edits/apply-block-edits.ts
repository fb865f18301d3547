// A batch of block edits addressed by block id, applied to the page's stored form. Every operation is checked
// against the page as it will be when the earlier ones have run, and only then is anything written, in one
// transaction: a batch either applies whole or leaves the page as it was.

import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { markdownToBlocks } from '../convert';
import {
  cleanStoredColumns,
  container,
  emptyParagraph,
  holdsOutsideColumnBlock,
  OUTSIDE_COLUMN_TYPES,
  pageFragment,
  pageSchema,
  writeChildren,
  writeNode,
} from '../schema';
import { blockOf, childGroupOf, forEachBlock } from '../schema/walk';
import { isNodeId } from '../../model/new-id';
import { BlockEditError } from './block-edit-error';
import { seedPage } from './page-content';
import { writeHeld } from '../../documents/held-writes';
import {
  childGroupElement,
  enclosingLayout,
  forEachElement,
  idsWithin,
  indexStoredBlocks,
  isColumn,
  isDeleted,
  isLayout,
  markersAround,
  type StoredBlock,
} from './stored-blocks';

export type BlockEditOp =
  | { insert: string; after: string }
  | { frameBlock: { frameId: string; pageId?: string; caption?: string }; after: string }
  | { databaseBlock: { databaseId: string }; after: string }
  | { replace: string; markdown: string }
  | { delete: string }
  | { check: string; checked: boolean }
  | { setText: string; markdown: string };

export interface BlockEditOptions {
  /** The person agreed to lose structured blocks and table features Markdown can't keep. */
  confirm?: boolean;
  /** Canvas frame titles by frame id, for frame blocks. */
  frameTitles?: Record<string, string>;
  /** The page of frame blocks that name none. */
  pageId?: string;
  origin?: unknown;
}

export interface BlockEditResult {
  applied: number;
  /** Per operation, the ids of the containers it created, in document order. */
  newBlockIds: string[][];
}

export const MAX_OPS = 100;
export const STRUCTURED_TYPES = OUTSIDE_COLUMN_TYPES;
export const INLINE_TEXT_TYPES = [
  'paragraph',
  'heading',
  'bulletListItem',
  'numberedListItem',
  'checkListItem',
  'toggleListItem',
  'quote',
  'callout',
];

type Placement = { at: 'start' | 'end' } | { at: 'after'; target: StoredBlock };

/** An operation after checking: what to write, where. */
type Planned =
  | { kind: 'insert'; place: Placement; blocks: PMNode[] }
  | { kind: 'replace'; target: StoredBlock; blocks: PMNode[] }
  | { kind: 'delete'; target: StoredBlock }
  | { kind: 'check'; target: StoredBlock; checked: boolean }
  | { kind: 'setText'; target: StoredBlock; inline: PMNode };

const invalid = (message: string): BlockEditError => new BlockEditError('INVALID_INPUT', message);
const isText = (value: unknown): value is string => typeof value === 'string';
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function columnMessage(n: number, id: string, clause: string): BlockEditError {
  return invalid(
    `Op ${n}: block ${id} is a column; ${clause} Target a block inside the column, or the whole layout (its columnList block, the column's parentId).`,
  );
}

function layoutMessage(n: number, id: string, clause: string): BlockEditError {
  return invalid(`Op ${n}: block ${id} is a column layout; ${clause} Target a block inside one of its columns.`);
}

function insideColumnMessage(n: number, layout: StoredBlock): BlockEditError {
  const which = layout.id !== '' ? ` (block ${layout.id})` : '';
  return invalid(`Op ${n}: databases, daily tasks and canvas frames can't go inside a column; insert it after the column layout${which} instead.`);
}

/** Markdown that brings a database (say) may not land in a column beside or in place of the target. */
function refuseInColumn(n: number, target: StoredBlock, blocks: readonly PMNode[]): void {
  const layout = enclosingLayout(target);
  if (layout && blocks.some(holdsOutsideColumnBlock)) throw insideColumnMessage(n, layout);
}

function markerMessage(n: number, entry: StoredBlock, clause: string): BlockEditError | null {
  if (isColumn(entry)) return columnMessage(n, entry.id, clause);
  if (isLayout(entry)) return layoutMessage(n, entry.id, clause);
  return null;
}

/** The top-level containers of converted Markdown; none when it gave only the empty paragraph of an empty page. */
function markdownBlocks(n: number, markdown: string): PMNode[] {
  const doc = markdownToBlocks(markdown);
  try {
    doc.check();
  } catch (error) {
    throw invalid(`Op ${n}: Markdown produced an invalid document: ${(error as Error).message}`);
  }
  const out: PMNode[] = [];
  doc.forEach((group) => group.forEach((node) => void out.push(node)));
  const only = out.length === 1 ? out[0] : null;
  if (only && !childGroupOf(only) && blockOf(only).type.name === 'paragraph' && blockOf(only).childCount === 0) return [];
  return out;
}

function structuredTypesIn(element: Y.XmlElement): string[] {
  const found = new Set<string>();
  forEachElement(element, (node) => {
    if (STRUCTURED_TYPES.includes(node.nodeName)) found.add(node.nodeName);
  });
  return STRUCTURED_TYPES.filter((type) => found.has(type));
}

function hasColors(columnColors: unknown): boolean {
  if (!isText(columnColors)) return false;
  try {
    const parsed = JSON.parse(columnColors) as unknown;
    return Array.isArray(parsed) && parsed.some((entry) => isObject(entry) && (entry.text != null || entry.background != null));
  } catch {
    return false;
  }
}

/** What Markdown would lose of the tables in the container: merged cells, colours, column widths. */
function tableFeaturesIn(element: Y.XmlElement): string[] {
  let merged = false;
  let colors = false;
  let widths = false;
  forEachElement(element, (node) => {
    const a = node.getAttributes() as Record<string, unknown>;
    if (node.nodeName === 'table' && hasColors(a.columnColors)) colors = true;
    if (node.nodeName === 'tableRow' && (a.textColor != null || a.backgroundColor != null)) colors = true;
    if (node.nodeName === 'tableCell') {
      if (Number(a.colspan ?? 1) > 1 || Number(a.rowspan ?? 1) > 1) merged = true;
      if (a.textColor != null || a.backgroundColor != null) colors = true;
      if (a.colwidth != null) widths = true;
    }
  });
  const out: string[] = [];
  if (merged) out.push('merged cells');
  if (colors) out.push('colors');
  if (widths) out.push('column widths');
  return out;
}

class BatchChecker {
  private readonly removed = new Set<string>();
  private confirmNeeded: BlockEditError | null = null;

  constructor(
    private readonly index: Map<string, StoredBlock>,
    private readonly options: BlockEditOptions,
  ) {}

  check(ops: unknown): Planned[] {
    if (!Array.isArray(ops) || ops.length === 0) throw invalid('ops must be a non-empty list');
    if (ops.length > MAX_OPS) throw invalid(`At most ${MAX_OPS} ops per call`);
    const planned = ops.map((op, i) => this.checkOne(op, i + 1));
    // Input faults come first, so that the person is asked only about a batch that can run.
    if (this.confirmNeeded) throw this.confirmNeeded;
    return planned;
  }

  /** The block an operation names, which must exist and not have been removed earlier in the batch. */
  private find(n: number, id: string): StoredBlock {
    if (this.removed.has(id)) throw invalid(`Op ${n}: block ${id} was removed by an earlier op`);
    const entry = this.index.get(id);
    if (!entry) throw new BlockEditError('NOT_FOUND', `Op ${n}: block not found: ${id}`);
    return entry;
  }

  private placement(n: number, after: string): Placement {
    if (after === 'start' || after === 'end') return { at: after };
    return { at: 'after', target: this.find(n, after) };
  }

  private remove(entry: StoredBlock): void {
    for (const id of idsWithin(entry.element)) this.removed.add(id);
  }

  private requireConfirm(n: number, entry: StoredBlock, verb: 'Replacing' | 'Deleting'): void {
    if (this.options.confirm === true || this.confirmNeeded) return;
    const types = structuredTypesIn(entry.element);
    if (types.length > 0) {
      this.confirmNeeded = new BlockEditError(
        'CONFIRM_REQUIRED',
        `Op ${n}: ${verb} a block that holds a structured block (${types.join(', ')}) removes it for good. Ask the user, then repeat with confirm: true.`,
      );
      return;
    }
    if (verb === 'Deleting') return;
    const features = tableFeaturesIn(entry.element);
    if (features.length > 0) {
      this.confirmNeeded = new BlockEditError(
        'CONFIRM_REQUIRED',
        `Op ${n}: Markdown can't keep this table's ${features.join(', ')}; replacing it would lose them. Ask the user, then repeat with confirm: true.`,
      );
    }
  }

  private checkOne(op: unknown, n: number): Planned {
    if (!isObject(op)) throw invalid(`Op ${n} must be an object`);
    if ('insert' in op) return this.checkInsert(op, n);
    if ('frameBlock' in op) return this.checkFrameBlock(op, n);
    if ('databaseBlock' in op) return this.checkDatabaseBlock(op, n);
    if ('replace' in op) return this.checkReplace(op, n);
    if ('delete' in op) return this.checkDelete(op, n);
    if ('check' in op) return this.checkCheck(op, n);
    if ('setText' in op) return this.checkSetText(op, n);
    throw invalid(`Op ${n}: unknown op (use insert, frameBlock, databaseBlock, replace, delete, check or setText)`);
  }

  /** The named block, looked up before the other fields are read so that a stale id is told as such. */
  private target(n: number, id: unknown): StoredBlock | null {
    return isText(id) && id !== '' ? this.find(n, id) : null;
  }

  private checkInsert(op: Record<string, unknown>, n: number): Planned {
    if (!isText(op.insert) || !isText(op.after) || op.after === '') throw invalid(`Op ${n}: insert needs Markdown text and after`);
    const place = this.placement(n, op.after);
    if (place.at === 'after' && isColumn(place.target)) {
      throw columnMessage(n, place.target.id, 'insert after a block inside it to add to the column.');
    }
    const blocks = markdownBlocks(n, op.insert);
    if (blocks.length === 0) throw invalid(`Op ${n}: the Markdown has no content to insert`);
    if (place.at === 'after') refuseInColumn(n, place.target, blocks);
    return { kind: 'insert', place, blocks };
  }

  /** Databases, daily tasks and canvas frames stand only outside column layouts. */
  private structuredPlacement(n: number, after: string): Placement {
    const place = this.placement(n, after);
    if (place.at !== 'after') return place;
    if (isColumn(place.target)) {
      throw columnMessage(n, place.target.id, 'a database, daily tasks or canvas frame block goes after the layout.');
    }
    const layout = enclosingLayout(place.target);
    if (layout) throw insideColumnMessage(n, layout);
    return place;
  }

  private checkFrameBlock(op: Record<string, unknown>, n: number): Planned {
    const frame = op.frameBlock;
    if (!isObject(frame) || !isText(frame.frameId) || frame.frameId === '' || !isText(op.after) || op.after === '') {
      throw invalid(`Op ${n}: frameBlock needs a frameId and after`);
    }
    if (frame.pageId !== undefined && !isNodeId(frame.pageId)) throw invalid(`Op ${n}: frameBlock pageId must be a page ID`);
    if (frame.caption !== undefined && !isText(frame.caption)) throw invalid(`Op ${n}: frameBlock caption must be text`);
    const pageId = (frame.pageId as string | undefined) ?? this.options.pageId;
    if (!pageId) throw invalid(`Op ${n}: frameBlock needs a pageId`);
    const place = this.structuredPlacement(n, op.after);
    const block = pageSchema.nodes.canvasFrame.create({
      frameId: frame.frameId,
      pageId,
      title: this.options.frameTitles?.[frame.frameId] ?? '',
      caption: (frame.caption as string | undefined) ?? '',
    });
    return { kind: 'insert', place, blocks: [container(block)] };
  }

  private checkDatabaseBlock(op: Record<string, unknown>, n: number): Planned {
    const database = op.databaseBlock;
    if (!isObject(database) || !isText(database.databaseId) || database.databaseId === '' || !isText(op.after) || op.after === '') {
      throw invalid(`Op ${n}: databaseBlock needs a databaseId and after`);
    }
    const place = this.structuredPlacement(n, op.after);
    return { kind: 'insert', place, blocks: [container(pageSchema.nodes.database.create({ databaseId: database.databaseId }))] };
  }

  private checkReplace(op: Record<string, unknown>, n: number): Planned {
    const found = this.target(n, op.replace);
    if (!found || !isText(op.markdown)) throw invalid(`Op ${n}: replace needs a block ID and markdown`);
    if (isColumn(found)) throw columnMessage(n, found.id, "it can't be replaced on its own.");
    const blocks = markdownBlocks(n, op.markdown);
    if (blocks.length === 0) throw invalid(`Op ${n}: the Markdown has no content; use delete to remove a block`);
    refuseInColumn(n, found, blocks);
    this.requireConfirm(n, found, 'Replacing');
    this.remove(found);
    return { kind: 'replace', target: found, blocks };
  }

  private checkDelete(op: Record<string, unknown>, n: number): Planned {
    const found = this.target(n, op.delete);
    if (!found) throw invalid(`Op ${n}: delete needs a block ID`);
    this.requireConfirm(n, found, 'Deleting');
    this.remove(found);
    return { kind: 'delete', target: found };
  }

  private checkCheck(op: Record<string, unknown>, n: number): Planned {
    const found = this.target(n, op.check);
    if (!found || typeof op.checked !== 'boolean') throw invalid(`Op ${n}: check needs a block ID and checked`);
    const marker = markerMessage(n, found, 'it is not a to-do.');
    if (marker) throw marker;
    if (found.type !== 'checkListItem') throw invalid(`Op ${n}: block ${found.id} is a ${found.type}, not a to-do`);
    return { kind: 'check', target: found, checked: op.checked };
  }

  private checkSetText(op: Record<string, unknown>, n: number): Planned {
    const found = this.target(n, op.setText);
    if (!found || !isText(op.markdown)) throw invalid(`Op ${n}: setText needs a block ID and markdown`);
    const marker = markerMessage(n, found, 'it has no text.');
    if (marker) throw marker;
    if (!INLINE_TEXT_TYPES.includes(found.type)) {
      throw invalid(`Op ${n}: block ${found.id} is a ${found.type}, which has no inline text to set`);
    }
    const blocks = markdownBlocks(n, op.markdown);
    if (blocks.length === 0) return { kind: 'setText', target: found, inline: pageSchema.nodes.paragraph.create() };
    if (blocks.length > 1) throw invalid(`Op ${n}: setText takes the text of one block, not several; use replace`);
    const only = blockOf(blocks[0]);
    if (childGroupOf(blocks[0]) || !INLINE_TEXT_TYPES.includes(only.type.name)) {
      throw invalid(`Op ${n}: setText takes inline Markdown (text, bold, links), not a ${only.type.name}; use replace`);
    }
    return { kind: 'setText', target: found, inline: only };
  }
}

/** Ids of the containers in the given blocks, in document order. */
function idsOf(blocks: readonly PMNode[]): string[] {
  const out: string[] = [];
  forEachBlock(pageSchema.nodes.doc.create(null, pageSchema.nodes.blockGroup.create(null, blocks)), ({ container: c }) => {
    out.push(String(c.attrs.id));
  });
  return out;
}

function indexIn(parent: Y.XmlElement | Y.XmlFragment, element: Y.XmlElement): number {
  return parent.toArray().indexOf(element);
}

/** The text runs and inline atoms of a block as stored elements. */
function writeInline(target: Y.XmlElement, node: PMNode): void {
  const out = writeChildren(node);
  if (target.length > 0) target.delete(0, target.length);
  if (out.length > 0) target.insert(0, out);
}

function isLoneEmptyParagraph(group: Y.XmlElement, referenced: Set<string>): boolean {
  if (group.length !== 1) return false;
  const only = group.get(0);
  if (!(only instanceof Y.XmlElement) || only.length !== 1) return false;
  const block = only.get(0);
  if (!(block instanceof Y.XmlElement) || block.nodeName !== 'paragraph') return false;
  const id = only.getAttribute('id');
  if (typeof id === 'string' && referenced.has(id)) return false;
  return block.toArray().every((child) => child instanceof Y.XmlText && child.toString() === '');
}

/** A group left without containers goes from its container; at the top it goes or gets one empty paragraph. */
function settleGroup(group: Y.XmlElement): void {
  if (group.length > 0) return;
  const parent = group.parent as Y.XmlElement | Y.XmlFragment;
  if (parent instanceof Y.XmlElement) {
    parent.delete(indexIn(parent, group), 1);
    return;
  }
  if (parent.length > 1) parent.delete(indexIn(parent, group), 1);
  else group.insert(0, [writeNode(container(emptyParagraph()))]);
}

function referencedIds(ops: readonly Planned[]): Set<string> {
  const out = new Set<string>();
  for (const op of ops) {
    if (op.kind === 'insert') {
      if (op.place.at === 'after') out.add(op.place.target.id);
    } else out.add(op.target.id);
  }
  return out;
}

class BatchWriter {
  private readonly referenced: Set<string>;
  private readonly markers: Y.XmlElement[] = [];

  constructor(
    private readonly fragment: Y.XmlFragment,
    ops: readonly Planned[],
  ) {
    this.referenced = referencedIds(ops);
    for (const op of ops) {
      const entry = op.kind === 'insert' ? (op.place.at === 'after' ? op.place.target : null) : op.target;
      if (entry) this.markers.push(...markersAround(entry));
    }
  }

  apply(op: Planned): string[] {
    switch (op.kind) {
      case 'insert':
        return this.insert(op.place, op.blocks);
      case 'replace': {
        const group = op.target.element.parent as Y.XmlElement;
        const at = indexIn(group, op.target.element);
        group.delete(at, 1);
        group.insert(at, op.blocks.map(writeNode));
        return idsOf(op.blocks);
      }
      case 'delete': {
        const group = op.target.element.parent as Y.XmlElement;
        group.delete(indexIn(group, op.target.element), 1);
        settleGroup(group);
        return [];
      }
      case 'check':
        op.target.block?.setAttribute('checked', op.checked as unknown as string);
        return [];
      case 'setText':
        if (op.target.block) writeInline(op.target.block, op.inline);
        return [];
    }
  }

  private insert(place: Placement, blocks: PMNode[]): string[] {
    const elements = blocks.map(writeNode);
    if (place.at === 'after') {
      const group = place.target.element.parent as Y.XmlElement;
      group.insert(indexIn(group, place.target.element) + 1, elements);
      return idsOf(blocks);
    }
    const groups = this.fragment.toArray().filter((g): g is Y.XmlElement => g instanceof Y.XmlElement);
    const group = place.at === 'start' ? groups[0] : groups[groups.length - 1];
    if (isLoneEmptyParagraph(group, this.referenced)) group.delete(0, 1);
    group.insert(place.at === 'start' ? 0 : group.length, elements);
    return idsOf(blocks);
  }

  /** Layouts around the blocks the batch touched lose the columns it emptied. */
  finish(): void {
    // One at a time: cleaning a column can remove its layout, which may come later in the list.
    for (const marker of this.markers) if (!isDeleted(marker)) cleanStoredColumns([marker]);
  }
}

/**
 * Checks every operation, then applies them in order in one transaction with the caller's origin. An empty page
 * is seeded first. Throws `BlockEditError` and writes nothing when any operation fails its checks.
 */
export function applyBlockEdits(doc: Y.Doc, ops: unknown, options: BlockEditOptions = {}): BlockEditResult {
  // Checked against the page as its editor shows it.
  writeHeld(doc);
  const fragment = pageFragment(doc);
  const planned = new BatchChecker(indexStoredBlocks(fragment), options).check(ops);
  seedPage(doc);
  const newBlockIds: string[][] = [];
  doc.transact(() => {
    const writer = new BatchWriter(fragment, planned);
    for (const op of planned) newBlockIds.push(writer.apply(op));
    writer.finish();
  }, options.origin ?? 'local');
  return { applied: planned.length, newBlockIds };
}

