// Builds the block editor for one fragment of a page document: the schema of the page, the extensions in priority
// order, and the view mounted in the host's element. Content of a newer version never reaches the binding.

import { EditorState, type Plugin } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import { PAGE_FRAGMENT } from '../../model/fragment';
import {
  blockIdPlugin,
  columnsNormalizePlugin,
  findUnknownContent,
  pageSchema,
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
 * Whether a long page's placeholders are each laid out on their own (contained, folded when far, far runs of them
 * out of layout). Not in WebKit: there each of these makes typing slower, not faster. A keystroke on a page of
 * 3,000 blocks cost about four times as much with either containment or runs out of layout as with neither, and
 * runs of thousands of placeholders out of layout cost seconds a key; a block whose children each establish their
 * own layout is laid out in time growing with the square of their number. Its placeholders only keep their height.
 */
export function containsBlocks(vendor: string = typeof navigator === 'undefined' ? '' : navigator.vendor): boolean {
  return !vendor.startsWith('Apple');
}

export function createPageEditor(mount: HTMLElement, options: PageEditorOptions): CreateResult {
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
  return { editor };
}
