// The paste figures of bench/editor.sh: a long plain text pasted into the page editor on a page of a real document
// manager over the real store, or into a bare ProseMirror view of the page schema; then keys typed until one lands.
import { EditorState } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import { baseKeymap } from '@tiptap/pm/commands';
import { keymap } from '@tiptap/pm/keymap';
import { createDocManager, type DocHandle, type DocManager } from '../../../src/documents/doc-manager';
import { getRelativeSelection, ySyncPluginKey, type ProsemirrorBinding } from 'y-prosemirror';
import { createPageEditor, type PageEditor } from '../../../src/editor/core/create-editor';
import { relativeSelection, type Mapping } from '../../../src/editor/core/relative-selection';
import { pageSchema } from '../../../src/editor/schema';
import type { LocalStoreHandle } from '../../../src/store/client/local-store';
import { probeLocalStore } from '../../../src/store/client/probe';
import '../../../src/editor/editor.css';

let handle: LocalStoreHandle | null = null;
let manager: DocManager | null = null;
let page: DocHandle | null = null;
let editor: PageEditor | null = null;
let bare: EditorView | null = null;
let pasted = { at: 0, done: NaN, landed: NaN };
let keyListener: ((event: KeyboardEvent) => void) | null = null;

function mount(): HTMLElement {
  let element = document.getElementById('editor-mount');
  if (!element) {
    element = document.createElement('div');
    element.id = 'editor-mount';
    element.style.maxWidth = '720px';
    document.getElementById('root')!.appendChild(element);
  }
  element.innerHTML = '';
  return element;
}

const view = (): EditorView => (bare ?? editor!.view);

export function teardown(): void {
  if (keyListener) window.removeEventListener('keydown', keyListener, true);
  keyListener = null;
  bare?.destroy();
  bare = null;
  editor?.destroy();
  editor = null;
  page?.release();
  page = null;
}

/** Mounts an empty page: the editor on a new page of the store, or the bare view. */
export async function open(kind: 'editor' | 'bare', pageId: string): Promise<void> {
  teardown();
  const element = mount();
  if (kind === 'bare') {
    bare = new EditorView(element, {
      state: EditorState.create({ schema: pageSchema, plugins: [keymap(baseKeymap)] }),
      attributes: { class: 'page-editor' },
    });
  } else {
    handle ??= (await probeLocalStore()).open();
    manager ??= createDocManager({ store: handle.store, workspaceId: 'bench' });
    page = await manager.openPage(pageId);
    const result = createPageEditor(element, {
      doc: page.doc,
      pageKey: 'bench:' + pageId,
      callbacks: {
        onPasteProgress: (progress) => {
          if (progress.state === 'done') pasted.done = performance.now() - pasted.at;
        },
      },
    });
    if ('newerContent' in result) throw new Error('newer content');
    editor = result.editor;
  }
  view().focus();
}

const frame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/**
 * Pastes `count` paragraphs of plain text as the clipboard would hand them over. From then on each key typed is
 * checked, after the frame that follows it, for whether it reached the caret's block; the first "z" that did is "landed".
 */
export function paste(count: number): void {
  const text = Array.from({ length: count }, (_, i) => 'Pasted paragraph ' + (i + 1) + ' of a long note').join('\n\n');
  keyListener = () => {
    void frame().then(() => {
      if (Number.isNaN(pasted.landed) && view().state.selection.$head.parent.textContent.includes('z')) {
        pasted.landed = performance.now() - pasted.at;
      }
    });
  };
  window.addEventListener('keydown', keyListener, true);
  const data = new DataTransfer();
  data.setData('text/plain', text);
  pasted = { at: performance.now(), done: NaN, landed: NaN };
  view().dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  // The bare view pastes in one transaction.
  if (bare) pasted.done = performance.now() - pasted.at;
}

/** Milliseconds from the paste to the whole paste in the document (NaN while not yet) and to the first key landed. */
export function timings(): { done: number; landed: number } {
  return { done: pasted.done, landed: pasted.landed };
}

export function topLevelCount(): number {
  return view().state.doc.child(0).childCount;
}

/**
 * Milliseconds (median of `rounds`) to find the editor's selection as positions in the fragment: the editor's own
 * way beside y-prosemirror's `getRelativeSelection`, on the same state.
 */
export function selectionLookup(rounds: number): { ours: number; walk: number } {
  const state = editor!.view.state;
  const binding = ySyncPluginKey.getState(state)!.binding as unknown as ProsemirrorBinding & { type: Parameters<typeof relativeSelection>[0]; mapping: Mapping };
  const median = (find: () => unknown): number => {
    const times: number[] = [];
    for (let i = 0; i < rounds; i++) {
      const start = performance.now();
      find();
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
  };
  return {
    ours: median(() => relativeSelection(binding.type, binding.mapping, state)),
    walk: median(() => getRelativeSelection(binding, state)),
  };
}
