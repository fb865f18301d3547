// Builds the block editor for one fragment of a page document: the schema of the page, the extensions in priority
// order, and the view mounted in the host's element. Content of a newer version never reaches the binding.

import { EditorState, TextSelection, type Plugin } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { PAGE_FRAGMENT } from '../../model/fragment';
import {
  block,
  blockIdPlugin,
  columnsNormalizePlugin,
  container,
  findUnknownContent,
  pageDoc,
  pageSchema,
  readFragment,
  writeFragment,
} from '../schema';
import { isValidElement, watchFragment } from './content-check';
import { blockCollapsePlugin, buttonsKey, collapseButtons, hiddenContainers } from './block-collapse';
import { blockKeymap } from './block-keymap';
import { blockSelectionPlugins } from './block-selection';
import { clipboard } from './clipboard';
import { columnsView } from './column-layout';
import { listNumbersExtension, listNumbersKey } from './list-numbers';
import { pageReferences } from './page-references';
import { placeholders } from './placeholders';
import { progressiveMount } from './progressive-mount';
import { remoteCursors } from './remote-cursors';
import type { DocPresence } from './doc-presence';
import { collaboration } from './collaboration';
import { browserStorage, memoryStorage, type EditorCallbacks, type EditorContext, type KeyValueStorage } from './editor-context';
import { activityMarks } from './activity-marks';
import { pluginsOf, type EditorExtension } from './extensions';
import { formatKeys } from './format-keys';
import { markdownInputRules, undoInputRuleFirst } from './markdown-input-rules';
import { readOnlyPlugin, setHostReadOnly } from './read-only';
import { seedEmptyDoc } from './seed-empty-doc';
import { tableEditing } from '../tables/table-editing';
import { hostBlocks } from '../blocks/host-blocks';
import { richBlocks } from '../blocks/rich-blocks';
import { codeHighlight, codeHighlightKey } from '../blocks/code-highlight';
import { drawnDecorations } from './drawn-decorations';
import { writeHeld } from '../../documents/held-writes';

const blockIds: EditorExtension = { name: 'blockIds', plugins: () => [blockIdPlugin()] };
const columnsNormalize: EditorExtension = { name: 'columnsNormalize', plugins: () => [columnsNormalizePlugin()] };

const blockObjects: EditorExtension = {
  name: 'blockObjects',
  priority: 500,
  plugins: (context) => [...blockSelectionPlugins(), blockCollapsePlugin(context.storage, context.pageKey)],
};

/** The editor's extensions; the order among equal priorities is the order here. */
export function editorExtensions(): EditorExtension[] {
  return [
    collaboration,
    undoInputRuleFirst,
    clipboard,
    formatKeys,
    tableEditing,
    blockObjects,
    blockKeymap,
    columnsNormalize,
    richBlocks,
    blockIds,
    markdownInputRules,
    columnsView,
    placeholders,
    pageReferences,
    hostBlocks,
    progressiveMount,
    // After the progressive mount: they decorate the containers drawn in the same transaction.
    listNumbersExtension(hiddenContainers),
    collapseButtons,
    codeHighlight,
    drawnDecorations(listNumbersKey, buttonsKey, codeHighlightKey),
    activityMarks,
    remoteCursors,
    seedEmptyDoc,
  ];
}

export interface PageEditorOptions {
  doc: Y.Doc;
  /** "content" for a page, "note:" + element id for a canvas note. */
  fragmentName?: string;
  /** The key of the per-device state (collapsed blocks) of this page. */
  pageKey: string;
  callbacks?: EditorCallbacks;
  storage?: KeyValueStorage;
  readOnly?: boolean;
  /** Told when the fragment holds or receives content this version cannot show; the editor is gone by then. */
  onNewerContent?: () => void;
  /** Other people on the document, whose carets the editor draws. */
  presence?: DocPresence;
}

export interface PageEditor {
  readonly view: EditorView;
  setReadOnly(readOnly: boolean): void;
  destroy(): void;
}

export type CreateResult = { editor: PageEditor } | { newerContent: true };

/** An editor state over `doc` with every extension but the binding, for tests and tools without a Yjs document. */
export function createEditorState(doc: PMNode, context: Partial<EditorContext> = {}, extra: Plugin[] = []): EditorState {
  const full: EditorContext = {
    doc: null,
    fragment: null,
    pageKey: 'test',
    callbacks: {},
    storage: memoryStorage(),
    ...context,
  };
  return EditorState.create({
    doc,
    plugins: [readOnlyPlugin(false), ...pluginsOf(editorExtensions(), full, pageSchema), ...extra],
  });
}

/**
 * Whether a long page's placeholders are each laid out on their own (layout containment). Not in WebKit: there a
 * block whose children each establish their own layout is laid out in time growing with the square of their number
 * (one layout after a keystroke among 8,000 such blocks took about a second), so its placeholders only keep their
 * height by size containment. Folding and far runs out of layout hold in both.
 */
export function containsBlocks(vendor: string = typeof navigator === 'undefined' ? '' : navigator.vendor): boolean {
  return !vendor.startsWith('Apple');
}

export function createPageEditor(mount: HTMLElement, options: PageEditorOptions): CreateResult {
  // An editor opened while another holds a write of the same document shows what that one shows.
  writeHeld(options.doc);
  const fragment = options.doc.getXmlFragment(options.fragmentName ?? PAGE_FRAGMENT);
  if (findUnknownContent(fragment) || !isValidElement(fragment, pageSchema, true)) return { newerContent: true };
  let view: EditorView | null = null;
  let destroyed = false;
  const close = (): void => {
    if (destroyed) return;
    destroyed = true;
    stopWatching();
    view?.destroy();
    options.onNewerContent?.();
  };
  // Registered before the binding observes the fragment, so the editor goes before the binding could delete
  // or refit what it cannot hold; closing at once makes the binding ignore the change.
  const stopWatching = watchFragment(fragment, pageSchema, close);
  const context: EditorContext = {
    doc: options.doc,
    fragment,
    pageKey: options.pageKey,
    callbacks: options.callbacks ?? {},
    storage: options.storage ?? browserStorage(),
    onContentError: () => queueMicrotask(close),
    presence: options.presence,
  };
  const state = EditorState.create({
    schema: pageSchema,
    plugins: [readOnlyPlugin(Boolean(options.readOnly)), ...pluginsOf(editorExtensions(), context, pageSchema)],
  });
  const attributes = { class: 'page-editor', spellcheck: 'true' };
  view = new EditorView(mount, { state, attributes: containsBlocks() ? { ...attributes, 'data-contained-blocks': '' } : attributes });
  const editor: PageEditor = {
    view,
    setReadOnly(readOnly) {
      if (!destroyed) view!.dispatch(setHostReadOnly(view!.state.tr, readOnly));
    },
    destroy() {
      if (destroyed) return;
      destroyed = true;
      stopWatching();
      view!.destroy();
    },
  };
  rehearseTypingOnce();
  return { editor };
}

let rehearsed = false;
// The rehearsal compiles most of an edit's code, about 30 ms in Chromium: it waits for an idle period with no frame due.
const REHEARSAL_IDLE_MS = 40;

/**
 * The first edit of a session runs code nothing ran before: the binding's write into the document, the undo
 * history's first step, the text input handlers. Compiling it made the first keystroke about 5 ms slower in Chromium.
 * So once the first editor of a session is idle, a few keys are typed into a scratch page, detached and thrown away;
 * not after a key is pressed, when the first edit pays it anyway and the rehearsal could only hold the next one.
 */
export function rehearseTypingOnce(rehearse: () => void = rehearseTyping): void {
  if (rehearsed || typeof requestIdleCallback !== 'function') return;
  rehearsed = true;
  let handle = 0;
  const stop = (): void => {
    cancelIdleCallback(handle);
    window.removeEventListener('keydown', stop, true);
  };
  const attempt = (deadline: IdleDeadline): void => {
    if (deadline.timeRemaining() < REHEARSAL_IDLE_MS) {
      handle = requestIdleCallback(attempt);
      return;
    }
    stop();
    rehearse();
  };
  handle = requestIdleCallback(attempt);
  window.addEventListener('keydown', stop, true);
}

/** Types a few keys into a detached editor on a scratch document; gives the text the document holds after. */
export function rehearseTyping(): string {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment(PAGE_FRAGMENT);
  const text = (value: string) => pageSchema.text(value);
  writeFragment(
    fragment,
    pageDoc([
      container(block('heading', { level: 2 }, [text('Heading')])),
      container(block('paragraph', {}, [text('Some text'), pageSchema.text(' bold', [pageSchema.marks.bold.create()])])),
      container(block('bulletListItem', {}, [text('Item')])),
    ]),
    'storage',
  );
  const result = createPageEditor(document.createElement('div'), { doc, pageKey: 'rehearsal', storage: memoryStorage() });
  if ('editor' in result) {
    const { view } = result.editor;
    const group = view.state.doc.child(0);
    // The end of the paragraph's text, in the second block.
    let end = 1 + group.child(0).nodeSize + 1 + group.child(1).child(0).nodeSize - 1;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
    for (const key of 'xyz') {
      // As the view types a key: the text input handlers first, the plain insert when none takes it.
      const insert = () => view.state.tr.insertText(key, end, end);
      if (!view.someProp('handleTextInput', (handle) => handle(view, end, end, key, insert))) view.dispatch(insert());
      end++;
    }
    view.dispatch(view.state.tr.delete(end - 1, end));
    result.editor.destroy();
  }
  const stored = readFragment(fragment);
  const written = stored.textBetween(0, stored.content.size, '\n');
  doc.destroy();
  return written;
}
