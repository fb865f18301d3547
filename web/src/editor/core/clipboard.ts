// `clipboard`: copy and cut as the editor's HTML plus Markdown, and the paste pipeline's inserting. A paste of more
// than 5000 blocks is its own undo step; up to 50,000 it goes in as one transaction, beyond that in growing steps
// while the editor is read-only, widening the undo manager's capture window so that the whole paste is one undo step.

import { Fragment, Slice, type Node as PMNode, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, type Transaction } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { blocksToMarkdown } from '../convert';
import { MAX_TABLE_COLUMNS, MAX_TABLE_ROWS, cleanAttachmentName, container, findBlock, moveOutOfColumns, pageSchema, type TableClamp } from '../schema';
import { WRITE_AFTER_DRAWING, undoManagerOf } from './collaboration';
import { UploadSizeError, type EditorContext } from './editor-context';
import type { EditorExtension } from './extensions';
import { pastedData } from './clipboard-read';
import { checkSlice, planPaste, type ClipboardInput, type PastedImage, type PastePlan } from './paste';
import { setBusy } from './read-only';
import { containerAt, followingBlock, newContainer } from './structure';
import { CellSelection, cellAround } from '@tiptap/pm/tables';
import { cellsAsTsv, onlyTable, pasteIntoTable } from '../tables/table-clipboard';

export const LONG_PASTE_ABOVE = 5000;
export const CHUNK_SIZE = 500;
// Steps double up to this: each step costs a walk of the whole page (the caret's place in the document, the block
// ids, the drawing), so a long paste takes few of them.
const MAX_CHUNK_SIZE = 8000;

const chunkSize = (step: number): number => Math.min(MAX_CHUNK_SIZE, CHUNK_SIZE * 2 ** step);
// Up to this many blocks a long paste goes in at once. Steps cost more than they spread: each one lays the growing
// page out again, and a read-only editor restyles every block when it turns editable again and gives up the focus.
// Most of the blocks stand as placeholders, so one transaction draws little.
export const ONE_STEP_UP_TO = 50000;
const PLAIN_SHORTCUT_MS = 200;
export const PASTE_FAILED = "The paste couldn't be finished. What was pasted so far is kept.";

export const clipboardKey = new PluginKey('clipboard');

const numberText = (value: number): string => value.toLocaleString('en-US');

/** The notice of a pasted table cut to the limits; null when nothing was cut. */
export function clampNotice(clamp: TableClamp, keptRows: number = MAX_TABLE_ROWS, keptColumns: number = MAX_TABLE_COLUMNS): string | null {
  if (clamp.cutRows === 0 && clamp.cutColumns === 0) return null;
  let text = 'Pasted';
  if (clamp.cutRows > 0) {
    text += ' the first ' + numberText(keptRows) + (keptRows === 1 ? ' row of ' : ' rows of ');
    text += numberText(keptRows + clamp.cutRows);
  }
  if (clamp.cutColumns > 0) {
    text += (clamp.cutRows > 0 ? ' and the first ' : ' the first ') + numberText(keptColumns);
    text += (keptColumns === 1 ? ' column of ' : ' columns of ') + numberText(keptColumns + clamp.cutColumns);
  }
  return text;
}

// ---- copy

/** The inline content when the slice lies inside one text block, with that block. */
function innerInline(slice: Slice): { block: PMNode | null; content: Fragment } | null {
  let content = slice.content;
  let start = slice.openStart;
  let end = slice.openEnd;
  while (content.childCount === 1 && start > 0 && end > 0) {
    const only = content.firstChild!;
    if (only.isTextblock) return { block: only, content: only.content };
    content = only.content;
    start--;
    end--;
  }
  if (content.childCount > 0 && content.firstChild!.isInline) return { block: null, content };
  return null;
}

function isUnmarkedText(content: Fragment): boolean {
  let plain = true;
  content.forEach((node) => {
    if (node.marks.length > 0 || (!node.isText && node.type.name !== 'hardBreak')) plain = false;
  });
  return plain;
}

function plainText(content: Fragment): string {
  let text = '';
  content.forEach((node) => (text += node.isText ? node.text : '\n'));
  return text;
}

/** The slice's blocks as a page document, for Markdown. */
export function sliceDoc(slice: Slice, schema: Schema = pageSchema): PMNode {
  const containers: PMNode[] = [];
  let inline: PMNode[] = [];
  const flushInline = (): void => {
    if (inline.length > 0) containers.push(newContainer(schema, schema.nodes.paragraph.create(null, inline)));
    inline = [];
  };
  const collect = (fragment: Fragment): void =>
    fragment.forEach((node) => {
      if (node.isInline) {
        inline.push(node);
        return;
      }
      flushInline();
      if (node.type.name === 'blockContainer') containers.push(node);
      else if (node.type.name === 'blockGroup') collect(node.content);
      else if (node.type.spec.group === 'blockContent') containers.push(newContainer(schema, node));
      else if (node.textContent !== '') {
        containers.push(newContainer(schema, schema.nodes.paragraph.create(null, schema.text(node.textContent))));
      }
    });
  collect(slice.content);
  flushInline();
  const content = containers.length > 0 ? containers : [newContainer(schema, schema.nodes.paragraph.create())];
  return schema.nodes.doc.create(null, schema.nodes.blockGroup.create(null, content));
}

/** The plain text of a copy: the text itself for unmarked text in one block, else Markdown of the blocks. */
export function copyText(slice: Slice): string {
  const inner = innerInline(slice);
  if (inner && isUnmarkedText(inner.content)) return plainText(inner.content);
  try {
    return blocksToMarkdown(sliceDoc(slice), { selfLinksAsText: true });
  } catch {
    return slice.content.textBetween(0, slice.content.size, '\n\n');
  }
}

/** A selection inside one table cell copies that cell's content as a paragraph. */
export function copiedSlice(slice: Slice, schema: Schema): Slice {
  const inner = innerInline(slice);
  if (inner?.block?.type.name !== 'tableCell') return slice;
  return new Slice(Fragment.from(schema.nodes.paragraph.create(null, inner.content)), 0, 0);
}

// ---- paste: inserting

function containersOf(doc: PMNode): PMNode[] {
  const out: PMNode[] = [];
  doc.forEach((node) => {
    if (node.type.name === 'blockGroup') node.forEach((container) => out.push(container));
    else if (node.type.name === 'blockContainer') out.push(node);
  });
  return out;
}

const isEmptyParagraph = (container: PMNode): boolean =>
  container.childCount === 1 && container.child(0).type.name === 'paragraph' && container.child(0).content.size === 0;

function withoutTrailingEmpty(containers: PMNode[]): PMNode[] {
  let end = containers.length;
  while (end > 0 && isEmptyParagraph(containers[end - 1])) end--;
  return containers.slice(0, end);
}

const sizeOf = (nodes: readonly PMNode[]): number => nodes.reduce((sum, node) => sum + node.nodeSize, 0);

/**
 * Puts containers at the selection: in place of an empty paragraph, before a block whose start holds the caret,
 * after one whose end holds it, else between the two halves of a split block. Returns the end of the last one.
 */
export function placeBlocks(tr: Transaction, containers: readonly PMNode[]): number {
  const schema = tr.doc.type.schema;
  if (!tr.selection.empty) tr.deleteSelection();
  const $from = tr.selection.$from;
  const here = containerAt($from);
  if (!here) {
    const at = tr.doc.content.size - 1;
    tr.insert(at, containers);
    return at + sizeOf(containers);
  }
  const block = here.block;
  if (isEmptyParagraph(here.container)) {
    tr.replaceWith(here.pos, here.pos + here.container.nodeSize, containers);
    return here.pos + sizeOf(containers);
  }
  if (!block.isTextblock || $from.parentOffset === block.content.size || $from.parent !== block) {
    const at = here.pos + here.container.nodeSize;
    tr.insert(at, containers);
    return at + sizeOf(containers);
  }
  if ($from.parentOffset === 0) {
    tr.insert(here.pos, containers);
    return here.pos + sizeOf(containers);
  }
  const rest = block.content.cut($from.parentOffset);
  tr.delete($from.pos, $from.end());
  const at = here.pos + tr.doc.nodeAt(here.pos)!.nodeSize;
  tr.insert(at, [...containers, newContainer(schema, followingBlock(schema, block, rest))]);
  return at + sizeOf(containers);
}

/** `placeBlocks`, with the blocks that may not stand in a column put after the layout around them. */
export function placePasted(tr: Transaction, containers: readonly PMNode[]): number {
  const end = placeBlocks(tr, containers);
  return moveOutOfColumns(tr, end - sizeOf(containers), end);
}

function caretBefore(tr: Transaction, end: number): void {
  tr.setSelection(Selection.near(tr.doc.resolve(Math.min(end, tr.doc.content.size)), -1));
}

const pasteMeta = (tr: Transaction): Transaction => tr.setMeta('paste', true).setMeta('uiEvent', 'paste');

const nextFrame = (): Promise<void> =>
  new Promise((resolve) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 0)));

/** The end of the container with this id in the current document, or null when it went (a remote delete). */
function endOf(view: EditorView, id: string | null): number | null {
  if (!id) return null;
  const found = findBlock(view.state.doc, id);
  return found ? found.pos + found.container.nodeSize : null;
}

/**
 * A long paste, one undo step. Up to `ONE_STEP_UP_TO` blocks it is one transaction, and the editor stays editable
 * and keeps its focus; beyond that it goes in growing steps while the editor is read-only.
 */
async function insertLong(view: EditorView, containers: PMNode[], context: EditorContext): Promise<void> {
  const total = containers.length;
  const inSteps = total > ONE_STEP_UP_TO;
  const progress = context.callbacks.onPasteProgress;
  const undoManager = context.fragment ? undoManagerOf(context.fragment) : undefined;
  const captureTimeout = undoManager?.captureTimeout;
  progress?.({ state: 'start', done: 0, total });
  // The first step starts a new undo step, so typing just before the paste keeps its own; the capture window then
  // stays open so that the later steps join it.
  undoManager?.stopCapturing();
  const hadFocus = view.hasFocus();
  if (inSteps) view.dispatch(setBusy(view.state.tr, true));
  let done = 0;
  let step = 0;
  let lastId: string | null = null;
  try {
    while (done < total) {
      const chunk = inSteps ? containers.slice(done, done + chunkSize(step++)) : containers;
      const tr = view.state.tr;
      let end: number;
      if (done === 0) {
        end = placePasted(tr, chunk);
      } else {
        const after = endOf(view, lastId) ?? view.state.doc.content.size - 1;
        tr.insert(after, chunk);
        end = after + sizeOf(chunk);
        end = moveOutOfColumns(tr, after, end);
      }
      caretBefore(tr, end);
      done += chunk.length;
      // Like any paste, the last step brings its end into view: otherwise the first key typed after it scrolls the
      // page there and draws the blocks it comes to in that key's frame.
      // In one step, its write into the document waits until it is drawn.
      if (!inSteps) tr.setMeta(WRITE_AFTER_DRAWING, true);
      view.dispatch(done < total ? pasteMeta(tr) : pasteMeta(tr).scrollIntoView());
      if (done < total) {
        // Ids may be renewed right after the step (attribute steps move nothing), so the last one is read back.
        const last = view.state.doc.resolve(Math.min(end, view.state.doc.content.size)).nodeBefore;
        lastId = typeof last?.attrs.id === 'string' ? last.attrs.id : null;
        if (step === 1 && undoManager) undoManager.captureTimeout = Number.MAX_SAFE_INTEGER;
      }
      progress?.({ state: 'progress', done, total });
      if (done < total) await nextFrame();
    }
  } catch {
    context.callbacks.onNotice?.(PASTE_FAILED);
  } finally {
    if (inSteps && !view.isDestroyed) {
      view.dispatch(setBusy(view.state.tr, false));
      // A read-only editor loses the focus; give it back so that typing (and Ctrl+Z) go on where they were.
      if (hadFocus) view.focus();
    }
    // Typing right after the paste starts an undo step of its own.
    undoManager?.stopCapturing();
    if (undoManager && captureTimeout !== undefined) undoManager.captureTimeout = captureTimeout;
    progress?.({ state: 'done', done, total });
  }
}

/** Inserts pasted blocks at the selection, in steps when there are many. */
export function insertBlocks(view: EditorView, containers: PMNode[], context: EditorContext, cut: TableClamp | null = null): Promise<void> | void {
  const blocks = withoutTrailingEmpty(containers);
  if (blocks.length === 0) return;
  const $from = view.state.selection.$from;
  const table = onlyTable(blocks);
  if (table && ($from.parent.type.name === 'tableCell' || view.state.selection instanceof CellSelection)) {
    const pasted = pasteIntoTable(view.state, (tr) => view.dispatch(tr), table, cut);
    const notice = pasted ? clampNotice(pasted.clamp, pasted.keptRows, pasted.keptColumns) : null;
    if (notice) context.callbacks.onNotice?.(notice);
    if (pasted) return;
  }
  if ($from.parent.type.name === 'tableCell') {
    // A cell holds inline content only: the blocks' text goes in, one line each.
    const lines = blocks.map((container) => container.textContent).join('\n');
    view.dispatch(pasteMeta(view.state.tr.insertText(lines)));
    return;
  }
  const only = blocks.length === 1 ? blocks[0] : null;
  if (
    only &&
    only.childCount === 1 &&
    only.child(0).type.name === 'paragraph' &&
    only.attrs.textColor === null &&
    only.attrs.backgroundColor === null &&
    $from.parent.isTextblock
  ) {
    view.dispatch(pasteMeta(view.state.tr.replaceSelection(new Slice(only.child(0).content, 0, 0))).scrollIntoView());
    return;
  }
  if (blocks.length > LONG_PASTE_ABOVE) return insertLong(view, blocks, context);
  const tr = view.state.tr;
  const end = placePasted(tr, blocks);
  caretBefore(tr, end);
  view.dispatch(pasteMeta(tr).scrollIntoView());
}

const baseName = (name: string): string => name.replace(/\.[^./\\]*$/, '');

function isSizeError(error: unknown): boolean {
  return error instanceof UploadSizeError || (error instanceof Error && error.name === 'BlobTooLargeError');
}

/** Each file uploaded into a block: images into image blocks, others (and images too large) into attachments. */
export async function uploadFiles(files: File[], context: EditorContext, schema: Schema): Promise<PMNode[]> {
  const { uploadImage, uploadFile } = context.callbacks;
  const out: PMNode[] = [];
  const attach = async (file: File): Promise<void> => {
    if (!uploadFile) return;
    const uploaded = await uploadFile(file);
    out.push(
      newContainer(
        schema,
        schema.nodes.attachment.create({
          src: uploaded.src,
          name: cleanAttachmentName(uploaded.name ?? file.name),
          size: uploaded.size ?? file.size,
          mime: uploaded.mime ?? file.type,
        }),
      ),
    );
  };
  for (const file of files) {
    try {
      if (file.type.startsWith('image/') && uploadImage) {
        try {
          const uploaded = await uploadImage(file);
          out.push(newContainer(schema, schema.nodes.image.create({ src: uploaded.src, alt: baseName(file.name) })));
        } catch (error) {
          if (!isSizeError(error)) throw error;
          await attach(file);
        }
      } else {
        await attach(file);
      }
    } catch (error) {
      context.callbacks.onNotice?.(error instanceof Error ? error.message : String(error));
    }
  }
  return out;
}

export function droppedImagesNotice(count: number): string {
  return count === 1 ? "1 pasted image was left out: images can't be stored here." : `${numberText(count)} pasted images were left out: images can't be stored here.`;
}

const IMAGE_EXTENSIONS: Record<string, string> = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp', 'image/avif': 'avif' };

/**
 * Stores the "data:" images of pasted blocks as blobs, then gives the blocks with each image naming the stored
 * blob; an image that could not be stored gives way to its alt text, and the person is told why.
 */
export async function storePastedImages(doc: PMNode, images: readonly PastedImage[], context: EditorContext): Promise<PMNode> {
  const stored = new Map<string, string | null>();
  for (const image of images) {
    try {
      const file = new File([image.bytes as Uint8Array<ArrayBuffer>], `pasted-image.${IMAGE_EXTENSIONS[image.mime] ?? 'png'}`, { type: image.mime });
      const uploaded = await context.callbacks.uploadImage!(file);
      stored.set(image.ref, uploaded.src);
    } catch (error) {
      stored.set(image.ref, null);
      context.callbacks.onNotice?.(error instanceof Error ? error.message : String(error));
    }
  }
  const schema = doc.type.schema;
  const rewrite = (node: PMNode): PMNode => {
    if (node.type.name === 'blockContainer' && node.child(0).type.name === 'image' && stored.has(node.child(0).attrs.src)) {
      const image = node.child(0);
      const src = stored.get(image.attrs.src);
      const block = src ? image.type.create({ ...image.attrs, src }) : schema.nodes.paragraph.create(null, image.attrs.alt ? schema.text(image.attrs.alt) : null);
      return node.copy(Fragment.from([block, ...(node.childCount > 1 ? [rewrite(node.child(1))] : [])]));
    }
    if (node.isTextblock || node.isAtom) return node;
    const children: PMNode[] = [];
    node.forEach((child) => children.push(rewrite(child)));
    return node.copy(Fragment.from(children));
  };
  return rewrite(doc);
}

/** Wraps top-level inline content of a slice that also holds blocks into paragraphs. */
function normaliseSlice(slice: Slice, schema: Schema): Slice {
  if (slice.openStart > 0) return slice;
  let inline = false;
  let blocks = false;
  slice.content.forEach((node) => (node.isInline ? (inline = true) : (blocks = true)));
  if (!inline || !blocks) return slice;
  const out: PMNode[] = [];
  let run: PMNode[] = [];
  const flush = (): void => {
    if (run.length > 0) out.push(newContainer(schema, schema.nodes.paragraph.create(null, run)));
    run = [];
  };
  slice.content.forEach((node) => {
    if (node.isInline) run.push(node);
    else {
      flush();
      out.push(node.type.spec.group === 'blockContent' ? newContainer(schema, node) : node);
    }
  });
  flush();
  return new Slice(Fragment.from(out), 0, 0);
}

function countContainers(slice: Slice): number {
  let count = 0;
  slice.content.descendants((node) => {
    if (node.type.name === 'blockContainer') count++;
    return node.type.name === 'blockContainer' || node.type.name === 'blockGroup';
  });
  return count;
}

export function runPastePlan(view: EditorView, plan: PastePlan, slice: Slice, context: EditorContext): Promise<void> | void {
  const schema = view.state.schema;
  switch (plan.kind) {
    case 'code-text':
      view.dispatch(pasteMeta(view.state.tr.insertText(plan.text)).scrollIntoView());
      return;
    case 'own-slice': {
      const checked = normaliseSlice(checkSlice(slice), schema);
      if (countContainers(checked) > LONG_PASTE_ABOVE && checked.openStart === 0) {
        return insertBlocks(view, containersOf(schema.nodes.doc.create(null, checked.content)), context);
      }
      const tr = view.state.tr;
      const { from, to } = tr.selection;
      tr.replaceSelection(checked);
      // The editor's own blocks obey the column rule too: a copied database pasted into a column goes after it.
      moveOutOfColumns(tr, tr.mapping.map(from, -1), tr.mapping.map(to, 1));
      view.dispatch(pasteMeta(tr).scrollIntoView());
      return;
    }
    case 'link-selection': {
      const { from, to } = view.state.selection;
      view.dispatch(pasteMeta(view.state.tr.addMark(from, to, schema.marks.link.create({ href: plan.href }))));
      return;
    }
    case 'linked-text': {
      const text = schema.text(plan.url, [schema.marks.link.create({ href: plan.url })]);
      view.dispatch(pasteMeta(view.state.tr.replaceSelectionWith(text, false)).scrollIntoView());
      return;
    }
    case 'canvas-frame': {
      const { pageId, frameId, title = '' } = plan.frame;
      return insertBlocks(view, [container(schema.nodes.canvasFrame.create({ pageId, frameId, title }))], context);
    }
    case 'files':
      return uploadFiles(plan.files, context, schema).then((blocks) => {
        if (!view.isDestroyed && blocks.length > 0) return insertBlocks(view, blocks, context);
      });
    case 'blocks': {
      // A table going into a table tells its own cut, counted from the whole pasted table.
      const intoTable = onlyTable(containersOf(plan.doc)) !== null && Boolean(cellAround(view.state.selection.$from));
      if (intoTable) return insertBlocks(view, containersOf(plan.doc), context, plan.clamp);
      const notice = plan.clamp ? clampNotice(plan.clamp) : null;
      if (notice) context.callbacks.onNotice?.(notice);
      if (plan.droppedImages) context.callbacks.onNotice?.(droppedImagesNotice(plan.droppedImages));
      if (!plan.images?.length) return insertBlocks(view, containersOf(plan.doc), context);
      return storePastedImages(plan.doc, plan.images, context).then((doc) => {
        if (!view.isDestroyed) return insertBlocks(view, containersOf(doc), context);
      });
    }
  }
}

function clipboardInput(view: EditorView, event: ClipboardEvent, data: DataTransfer, plain: boolean, context: EditorContext): ClipboardInput {
  const { $from, $to, empty } = view.state.selection;
  const files: File[] = [];
  for (const file of Array.from(data.files ?? [])) files.push(file);
  let inTable = false;
  for (let depth = $from.depth; depth > 0; depth--) if ($from.node(depth).type.name === 'table') inTable = true;
  const text = pastedData(event, 'text/plain');
  return {
    html: pastedData(event, 'text/html'),
    text,
    files,
    types: Array.from(data.types ?? []),
    plain,
    inCode: Boolean($from.parent.type.spec.code),
    textSelected: !empty && $from.sameParent($to) && $from.parent.isTextblock,
    inEmptyBlock: empty && $from.parent.isTextblock && $from.parent.content.size === 0,
    inTable,
    canStoreImages: Boolean(context.callbacks.uploadImage),
    frame: $from.parent.type.spec.code ? null : (context.callbacks.canvasFrames?.parseLink?.(text) ?? null),
  };
}

/** A paste that carries nothing the page can read: WebKitGTK's for a picture on the clipboard. */
function isBlankPaste(data: DataTransfer): boolean {
  return (data.files?.length ?? 0) === 0 && (data.types?.length ?? 0) === 0 && data.getData('text/plain') === '' && data.getData('text/html') === '';
}

/**
 * Chromium at times drops a selection of the whole page that ends among a long page's placeholders, while the
 * editor keeps it and its focus. The copy then goes to the body, past the editor's own handling, and would copy
 * nothing; the editor's selection is copied (or cut) from there instead.
 */
export function copyWithoutBrowserSelection(view: EditorView, event: ClipboardEvent): void {
  const data = event.clipboardData;
  const target = event.target;
  if (event.defaultPrevented || !data || view.isDestroyed || !view.hasFocus()) return;
  if (target instanceof Node && view.dom.contains(target)) return;
  const selection = view.state.selection;
  if (selection.empty) return;
  const { dom, text } = view.serializeForClipboard(selection.content());
  event.preventDefault();
  data.clearData();
  data.setData('text/html', dom.innerHTML);
  data.setData('text/plain', text);
  if (event.type === 'cut' && view.editable) view.dispatch(view.state.tr.deleteSelection().scrollIntoView().setMeta('uiEvent', 'cut'));
}

export function clipboardPlugin(context: EditorContext): Plugin {
  let shiftHeld = false;
  let plainShortcutAt = -Infinity;
  const isPlain = (): boolean => shiftHeld || Date.now() - plainShortcutAt < PLAIN_SHORTCUT_MS;
  return new Plugin({
    key: clipboardKey,
    view(view) {
      const onClipboard = (event: ClipboardEvent): void => copyWithoutBrowserSelection(view, event);
      document.addEventListener('copy', onClipboard);
      document.addEventListener('cut', onClipboard);
      return {
        destroy() {
          document.removeEventListener('copy', onClipboard);
          document.removeEventListener('cut', onClipboard);
        },
      };
    },
    props: {
      handleKeyDown(_view, event) {
        shiftHeld = event.shiftKey;
        if ((event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === 'v') plainShortcutAt = Date.now();
        return false;
      },
      handleDOMEvents: {
        keyup(_view, event) {
          shiftHeld = event.shiftKey;
          return false;
        },
        // The plan is made from the clipboard itself, before ProseMirror reads the clipboard into a slice of its
        // own (for a long text, the whole text as DOM), which only the editor's own slices need.
        paste(view, event) {
          const data = event.clipboardData;
          if (!data || !view.editable || view.composing || isBlankPaste(data)) return false;
          const plan = planPaste(clipboardInput(view, event, data, isPlain(), context));
          if (!plan || plan.kind === 'own-slice') return false;
          event.preventDefault();
          void runPastePlan(view, plan, Slice.empty, context);
          return true;
        },
      },
      clipboardTextSerializer: (slice, view) => (view.state.selection instanceof CellSelection ? cellsAsTsv(slice) : copyText(slice)),
      transformCopied: (slice, view) => copiedSlice(slice, view.state.schema),
      handlePaste(view, event, slice) {
        const data = event.clipboardData;
        if (!data) return false;
        const hostImage = context.callbacks.clipboardImage;
        if (hostImage && view.editable && isBlankPaste(data)) {
          // The webview saw nothing on the clipboard; a picture there reaches the page through the host.
          void hostImage().then((file) => {
            if (file && !view.isDestroyed) return runPastePlan(view, { kind: 'files', files: [file] }, Slice.empty, context);
          });
          return true;
        }
        const plan = planPaste(clipboardInput(view, event, data, isPlain(), context));
        if (plan) void runPastePlan(view, plan, slice, context);
        return true;
      },
      // Dropped files take the path of pasted ones, at the drop point.
      handleDrop(view, event) {
        const files = Array.from(event.dataTransfer?.files ?? []);
        if (files.length === 0 || view.editable === false) return false;
        event.preventDefault();
        const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
        if (at) view.dispatch(view.state.tr.setSelection(Selection.near(view.state.doc.resolve(at.pos))));
        void runPastePlan(view, { kind: 'files', files }, Slice.empty, context);
        return true;
      },
    },
  });
}

export const clipboard: EditorExtension = {
  name: 'clipboard',
  priority: 950,
  plugins: (context) => [clipboardPlugin(context)],
};
