// Mounts the block editor on a page document of a real document manager over the real store client, so browser
// tests type, paste, collapse and reload as a person would. Also the figures of bench/editor.sh.
import * as Y from 'yjs';
import { EditorState, TextSelection } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import { baseKeymap } from '@tiptap/pm/commands';
import { keymap } from '@tiptap/pm/keymap';
import { createDocManager, flushAllDocManagers, type DocHandle, type DocManager } from '../../../src/documents/doc-manager';
import { createPageEditor, type PageEditor } from '../../../src/editor/core/create-editor';
import type { PasteProgress } from '../../../src/editor/core/editor-context';
import { allBlocks, pageSchema, readFragment, writeFragment } from '../../../src/editor/schema';
import { container, pageDoc, block } from '../../../src/editor/schema/builders';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import { pageFileCallbacks } from '../../../src/files/page-files';
import { localBlobSource } from '../../../src/files/blob-source';
import { PLAIN_BLOB_LIMIT } from '../../../src/model/blob-ref';
import { undoManagerOf } from '../../../src/editor/core/collaboration';
import { unreadBlocks } from '../../../src/editor/core/late-read';
import { attachEditorMenus } from '../../../src/editor/menus/editor-menus';
import { COLLAPSED_PREFIX } from '../../../src/model/names/storage-keys';
import '../../../src/editor/editor.css';
import { outlineOf } from '../memory-editor';
import { keyTimings, startKeyTiming } from '../key-timing';

let handle: LocalStoreHandle | null = null;
let manager: DocManager | null = null;
let page: DocHandle | null = null;
let editor: PageEditor | null = null;
let detachMenus: (() => void) | null = null;
const progress: PasteProgress[] = [];
const notices: string[] = [];

export async function openStore(): Promise<{ mode: string }> {
  handle = (await probeLocalStore()).open();
  return { mode: handle.mode };
}

function mountPoint(): HTMLElement {
  const root = document.getElementById('root')!;
  let mount = document.getElementById('editor-mount');
  if (!mount) {
    mount = document.createElement('div');
    mount.id = 'editor-mount';
    mount.style.maxWidth = '720px';
    root.appendChild(mount);
  }
  return mount;
}

/**
 * Opens the page through a document manager of the workspace and mounts the editor on it; `blocks` first writes a
 * mixed page of that many blocks, `menus` adds the block handle and the other menus.
 */
export async function mountEditor(workspaceId: string, pageId: string, options: { blocks?: number; menus?: boolean } = {}): Promise<void> {
  if (!handle) await openStore();
  manager = createDocManager({ store: handle!.store, workspaceId });
  page = await manager.openPage(pageId);
  if (options.blocks) writeFragment(page.doc.getXmlFragment('content'), mixedDoc(options.blocks), 'local');
  const mount = mountPoint();
  // The block handle stands left of the blocks.
  mount.style.marginLeft = options.menus ? '120px' : '';
  const result = createPageEditor(mount, {
    doc: page.doc,
    pageKey: workspaceId + ':' + pageId,
    callbacks: {
      ...pageFileCallbacks({
        putBlob: (file) => handle!.store.putBlob(file),
        source: localBlobSource(handle!.store),
        maxBytes: PLAIN_BLOB_LIMIT,
        imagesOnly: false,
      }),
      onPasteProgress: (value) => void progress.push(value),
      onNotice: (text) => void notices.push(text),
    },
  });
  if ('newerContent' in result) throw new Error('newer content');
  editor = result.editor;
  if (options.menus) detachMenus = attachEditorMenus(editor.view, { onNotice: (text) => void notices.push(text) });
}

export function progressLog(): PasteProgress[] {
  return progress;
}

export function noticeLog(): string[] {
  return notices;
}

/** Each block as "type: text", nested ones indented by two spaces per level. */
export function outline(): string[] {
  return editor ? outlineOf(editor.view.state.doc) : [];
}

/** The marks on the text of the first block holding `text`. */
export function marksOf(text: string): string[] {
  const found = allBlocks(editor!.view.state.doc).find(({ block }) => block.textContent.includes(text));
  const marks = new Set<string>();
  found?.block.forEach((node) => node.marks.forEach((mark) => marks.add(mark.type.name)));
  return [...marks];
}

/** Where the caret stands: the index of its top-level block and its offset in that block's text. */
export function caretAt(): { block: number; offset: number } {
  const { $head } = editor!.view.state.selection;
  return { block: $head.depth >= 2 ? $head.index(1) : -1, offset: $head.parentOffset };
}

export function blockCount(): number {
  return editor ? allBlocks(editor.view.state.doc).length : 0;
}

export function isEditable(): boolean {
  return Boolean(editor?.view.editable);
}

export function flush(): Promise<boolean> {
  return flushAllDocManagers();
}

/** The page as stored: the blocks of the stored document, read without the editor. */
export async function storedOutline(name: string): Promise<string[]> {
  const state = await handle!.store.loadDoc(name);
  const doc = new Y.Doc();
  if (state) Y.applyUpdate(doc, state);
  return allBlocks(readFragment(doc.getXmlFragment('content'))).map(({ block }) => block.type.name + ': ' + block.textContent);
}

/** Writes `count` paragraphs as plain text onto the clipboard data of a synthetic paste, for pastes too big to type. */
export function paragraphsText(count: number): string {
  return Array.from({ length: count }, (_, i) => 'Pasted paragraph ' + (i + 1)).join('\n\n');
}

export function readClipboard(): Promise<string> {
  return navigator.clipboard.readText();
}

/** Sets the system clipboard to text and HTML, as another application would. */
export async function setClipboard(text: string, html?: string): Promise<void> {
  const items: Record<string, Blob> = { 'text/plain': new Blob([text], { type: 'text/plain' }) };
  if (html !== undefined) items['text/html'] = new Blob([html], { type: 'text/html' });
  await navigator.clipboard.write([new ClipboardItem(items)]);
}

/** Resolves once the paste progress reports "done", or after `timeoutMs` with what it has. */
export async function waitForPasteDone(timeoutMs = 60000): Promise<PasteProgress[]> {
  const start = performance.now();
  while (!progress.some((entry) => entry.state === 'done') && performance.now() - start < timeoutMs) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return progress;
}

/** How many top-level blocks still stand as placeholders or are not read into the editor yet. */
export function deferredCount(): number {
  const unread = editor ? unreadBlocks(editor.view.state) : 0;
  return unread + document.querySelectorAll('#editor-mount [data-deferred]:not([data-drawn])').length;
}

/** Starts or ends a text composition on the editor, as an input method does. */
export function compose(phase: 'start' | 'end'): void {
  const dom = editor!.view.dom;
  dom.dispatchEvent(new CompositionEvent(phase === 'start' ? 'compositionstart' : 'compositionend', { data: '' }));
}

export function destroyEditor(): void {
  detachMenus?.();
  detachMenus = null;
  editor?.destroy();
  editor = null;
  page?.release();
  page = null;
}

// ---- benchmark helpers (bench/editor.sh)

/**
 * A mixed page of `count` blocks: headings, paragraphs with marks, list items, to-dos, quotes, code. With `folded`,
 * the first block and the one halfway down are top-level headings, so folding the first hides the first half.
 */
function mixedDoc(count: number, folded = false) {
  const schema = pageSchema;
  const blocks = [];
  for (let i = 0; i < count; i++) {
    const text = schema.text('Block ' + i + ' the quick brown fox jumps over the lazy dog');
    const bold = schema.text(' bold', [schema.marks.bold.create()]);
    if (folded && (i === 0 || i === Math.floor(count / 2))) {
      blocks.push(container(block('heading', { level: 1 }, [text]), [], { id: 'fold' + i }));
      continue;
    }
    switch (i % 8) {
      case 0:
        blocks.push(container(block('heading', { level: 2 }, [text])));
        break;
      case 1:
      case 2:
        blocks.push(container(block('paragraph', {}, [text, bold])));
        break;
      case 3:
        blocks.push(container(block('bulletListItem', {}, [text])));
        break;
      case 4:
        blocks.push(container(block('numberedListItem', {}, [text])));
        break;
      case 5:
        blocks.push(container(block('checkListItem', { checked: i % 16 === 5 }, [text])));
        break;
      case 6:
        blocks.push(container(block('quote', {}, [text])));
        break;
      default:
        blocks.push(container(block('codeBlock', { language: 'ts' }, [schema.text('const x' + i + ' = ' + i + ';')])));
    }
  }
  return pageDoc(blocks);
}

let benchView: EditorView | null = null;
let benchEditor: PageEditor | null = null;
let benchDoc: Y.Doc | null = null;

function benchMount(): HTMLElement {
  const mount = mountPoint();
  mount.innerHTML = '';
  return mount;
}

export function benchTeardown(): void {
  benchView?.destroy();
  benchView = null;
  benchEditor?.destroy();
  benchEditor = null;
  benchDoc?.destroy();
  benchDoc = null;
  mountPoint().innerHTML = '';
  for (const key of Object.keys(localStorage)) if (key.startsWith(COLLAPSED_PREFIX + 'bench:')) localStorage.removeItem(key);
}

const frame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));

/**
 * Mounts either the page editor (with Yjs) or a bare ProseMirror view on a mixed page; times the first 200 blocks and
 * the full mount. With `firstOnly` it answers once the first 200 are drawn, leaving the rest to draw.
 */
export async function benchMountPage(
  kind: 'editor' | 'bare',
  count: number,
  firstOnly = false,
  folded = false,
): Promise<{ first200: number; full: number }> {
  benchTeardown();
  const mount = benchMount();
  const doc = mixedDoc(count, folded);
  const half = Math.floor(count / 2);
  if (folded && kind === 'editor') localStorage.setItem(COLLAPSED_PREFIX + 'bench:' + count, JSON.stringify(['fold0']));
  if (folded && kind === 'bare') {
    // The same blocks hidden by a style alone: the floor of a page half folded.
    const style = document.createElement('style');
    style.textContent = `.page-editor > [data-node-type='blockGroup'] > :nth-child(n+2):nth-child(-n+${half}) { display: none; }`;
    mount.append(style);
  }
  if (kind === 'editor') {
    // The page's document is loaded before the editor mounts; writing it is not part of the mount.
    benchDoc = new Y.Doc();
    writeFragment(benchDoc.getXmlFragment('content'), doc, 'storage');
  }
  const t0 = performance.now();
  if (kind === 'bare') {
    // The same styles as the editor, so the difference is the editor's own work.
    benchView = new EditorView(mount, {
      state: EditorState.create({ doc, plugins: [keymap(baseKeymap)] }),
      attributes: { class: 'page-editor' },
    });
  } else {
    const result = createPageEditor(mount, { doc: benchDoc!, pageKey: 'bench:' + count });
    if ('newerContent' in result) throw new Error('newer content');
    benchEditor = result.editor;
  }
  const mountedBlocks = () => mount.querySelectorAll('[data-node-type="blockContainer"]').length;
  let first200 = NaN;
  for (;;) {
    const now = await frame();
    if (Number.isNaN(first200) && mountedBlocks() >= Math.min(200, count)) first200 = now - t0;
    if (firstOnly && !Number.isNaN(first200)) return { first200, full: NaN };
    if (mount.querySelectorAll('[data-deferred]:not([data-drawn])').length === 0 && mountedBlocks() >= count) {
      return { first200, full: now - t0 };
    }
  }
}

/** Puts the caret at the end of the block at `index` (top level) of the benchmark's page, else the mounted editor's. */
export function placeCaret(index: number): void {
  const view = benchView ?? benchEditor?.view ?? editor!.view;
  const group = view.state.doc.child(0);
  let pos = 1;
  for (let i = 0; i < index; i++) pos += group.child(i).nodeSize;
  const containerNode = group.child(index);
  const end = pos + 1 + containerNode.child(0).nodeSize - 1;
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
}

/** Places the caret; with `settle`, answers once the page is idle after it, as a person pauses before typing. */
export async function benchPlaceCaret(index: number, settle = false): Promise<void> {
  placeCaret(index);
  if (!settle) return;
  await new Promise((resolve) => requestIdleCallback(resolve, { timeout: 1000 }));
  await frame();
}

/** The number of undo steps of the mounted editor. */
export function undoSteps(): number {
  return (page && undoManagerOf(page.doc.getXmlFragment('content'))?.undoStack.length) ?? 0;
}

/** Times one transaction that changes nothing but a meta, on the mounted editor (for tuning the mount steps). */
export function timeEmptyDispatch(): number {
  const view = editor!.view;
  const t0 = performance.now();
  view.dispatch(view.state.tr.setMeta('probe', true));
  return performance.now() - t0;
}

/** Starts timing keystrokes: from the key event to the frame after it, which is when the change is painted. */
export const benchStartKeys = startKeyTiming;

export async function benchKeySamples(count: number): Promise<number[]> {
  const start = performance.now();
  while (keyTimings().length < count && performance.now() - start < 10000) await new Promise((resolve) => setTimeout(resolve, 5));
  return keyTimings();
}

export function benchTopLevelCount(): number {
  const view = benchView ?? benchEditor?.view;
  return view ? view.state.doc.child(0).childCount : 0;
}

/** A file made in the page: a PNG drawn on a canvas, or the given text under a name and type. */
async function makeFile(spec: { name: string; type: string; png?: [number, number]; text?: string }): Promise<File> {
  if (spec.png) {
    const canvas = new OffscreenCanvas(spec.png[0], spec.png[1]);
    const context = canvas.getContext('2d')!;
    context.fillStyle = '#3a7';
    context.fillRect(0, 0, spec.png[0], spec.png[1]);
    return new File([await canvas.convertToBlob({ type: 'image/png' })], spec.name, { type: spec.type });
  }
  return new File([spec.text ?? ''], spec.name, { type: spec.type });
}

type FileSpec = Parameters<typeof makeFile>[0];

/** Pastes files as another application would, or drops them on the editor. */
export async function putFiles(how: 'paste' | 'drop', specs: FileSpec[]): Promise<void> {
  const data = new DataTransfer();
  for (const spec of specs) data.items.add(await makeFile(spec));
  const target = editor!.view.dom;
  if (how === 'paste') target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  else {
    const box = target.getBoundingClientRect();
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
  }
}

/** The file blocks of the page as "type src mime", with the stored blob's type where there is one. */
export async function fileBlocks(): Promise<string[]> {
  const out: string[] = [];
  editor!.view.state.doc.descendants((node) => {
    if (node.type.name !== 'image' && node.type.name !== 'attachment') return;
    out.push([node.type.name, String(node.attrs.src), node.attrs.mime ?? ''].join(' ').trim());
  });
  return out;
}

/** The stored blob's type, or null. */
export async function storedType(src: string): Promise<string | null> {
  const blob = await handle!.store.getBlob(src.replace(/^e?blob:/, ''));
  return blob ? blob.type : null;
}
