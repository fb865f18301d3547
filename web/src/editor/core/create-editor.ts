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
import { blockCollapsePlugin, collapseButtons, hiddenContainers } from './block-collapse';
import { blockKeymap } from './block-keymap';
import { blockSelectionPlugins } from './block-selection';
import { clipboard } from './clipboard';
import { columnsView } from './column-layout';
import { listNumbersExtension } from './list-numbers';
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
import { codeHighlight } from '../blocks/code-highlight';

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

// Up to this many top-level blocks WebKit still lays out a page of contained placeholders quickly enough, and
// folding the far ones keeps its typing fast; beyond it the layout costs more than the folding saves.
const WEBKIT_CONTAINED_BLOCKS = 4000;

/**
 * Whether a long page's placeholders are each laid out on their own (contained, and folded when far). WebKit lays
 * out a block whose children each establish their own layout in time growing with the square of their number,
 * seconds at tens of thousands, so there only pages of up to a few thousand blocks have them.
 */
export function containsBlocks(topLevelBlocks: number, vendor: string = typeof navigator === 'undefined' ? '' : navigator.vendor): boolean {
  return !vendor.startsWith('Apple') || topLevelBlocks <= WEBKIT_CONTAINED_BLOCKS;
}

function topLevelBlocks(doc: PMNode): number {
  let count = 0;
  doc.forEach((group) => (count += group.childCount));
  return count;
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
  const contained = { ...attributes, 'data-contained-blocks': '' };
  view = new EditorView(mount, { state, attributes: (current) => (containsBlocks(topLevelBlocks(current.doc)) ? contained : attributes) });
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
