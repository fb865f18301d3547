// Puts the menus around a block editor's view: the slash menu, the page, mention and emoji menus, the selection
// toolbar with the link editor, and the block handle with drag and drop. Returns the function that takes them
// away again.

import type { EditorView } from '@tiptap/pm/view';
import type { EditorState } from '@tiptap/pm/state';
import { selectedRun } from '../core/block-selection';
import { BlockHandle } from './block-handle';
import { blocksAt, duplicateBlocks } from './block-actions';
import { isModD, isModSlash, type InlineDatabaseHost, type TurnTableIntoDatabase } from './block-menu';
import type { MoveBlocksTo } from './move-blocks';
import { ColumnResize } from './column-resize';
import type { SkinTone } from './emoji-search';
import { atMenu, emojiMenu, pageLinkMenu, type PageMenuMode, type PageSearch } from './mention-menus';
import { PasteMenu, type PasteMenuOptions } from './paste-menu';
import { fetchBookmarkPreview } from '../blocks/media-views';
import { SelectionToolbar, type AiAccess, type SelectionToolbarOptions } from './selection-toolbar';
import { SlashMenu, type SlashMenuOptions } from './slash-menu';
import { TouchToolbar } from './touch-toolbar';
import { TriggerMenu } from './trigger-menu';
import { hookView } from './view-hooks';
import type { EditorAiCallbacks } from '../core/editor-context';
import { askedBlocks } from '../writing-help/writing-help-edits';
import { NOT_CONFIGURED, WritingHelp } from '../writing-help/writing-help';
import '../writing-help/writing-help.css';
import './menus.css';

export interface EditorMenusOptions {
  slash?: Omit<SlashMenuOptions, 'onChosen'>;
  /** The host's page search; without it the page menu is off and the mention menu offers days only. */
  pages?: PageSearch;
  today?: () => Date;
  skinTone?: () => SkinTone;
  /** Copies the address of a block of this page; without it "Copy link to block" is left out. */
  onCopyBlockLink?: (blockId: string) => void;
  /** Writes blocks into another page; with `pages`, the block menu offers "Move to…". */
  moveBlocksToPage?: MoveBlocksTo;
  fetchPreview?: PasteMenuOptions['fetchPreview'];
  turnIntoPage?: SelectionToolbarOptions['turnIntoPage'];
  turnTableIntoDatabase?: TurnTableIntoDatabase;
  inlineDatabase?: InlineDatabaseHost;
  onNotice?: (text: string) => void;
  ai?: AiAccess;
  /** The page's AI, read when used: the writing help, and blocks handed to the chat. */
  pageAi?: () => EditorAiCallbacks | undefined;
  /** Whether the pointer is coarse (touch); the media query when left out. */
  coarsePointer?: () => boolean;
}

/** The first selected block while blocks are selected, else the container around the caret's block. */
function keyTarget(state: EditorState): number | null {
  const selected = selectedRun(state);
  if (selected) return selected.from;
  const $from = state.selection.$from;
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type.name === 'blockContainer') return $from.before(depth);
  }
  return null;
}

export const isModShiftJ = (event: KeyboardEvent): boolean =>
  (event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && event.key.toLowerCase() === 'j';

const isModK = (event: KeyboardEvent): boolean =>
  (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'k';

export function attachEditorMenus(view: EditorView, options: EditorMenusOptions = {}): () => void {
  // "Link to page" in the slash menu opens the page menu for a page link block rather than a mention, and
  // "Linked database" for a database block.
  let pageMode: PageMenuMode = 'inline';
  const pageAi = options.pageAi;
  const help = pageAi ? new WritingHelp(view, pageAi) : null;
  const aiAvailable = (): boolean => Boolean(pageAi?.()?.available());
  const chatTakesBlocks = (): boolean => {
    const ai = pageAi?.();
    return Boolean(ai?.askBlocks && ai.chatAvailable?.());
  };
  const askBlocks = (nodes: Parameters<typeof askedBlocks>[0]): void => pageAi?.()?.askBlocks?.(askedBlocks(nodes));
  const slashOptions: SlashMenuOptions | undefined = help
    ? {
        ...options.slash,
        context: () => ({ ...options.slash?.context?.(), ai: aiAvailable() && view.editable }),
        hostItem: (id, itemView) => (id === 'ai' ? help.open() : options.slash?.hostItem?.(id, itemView)),
      }
    : options.slash;
  const slash = new SlashMenu(view, {
    ...slashOptions,
    onChosen: (id) => {
      if (id === 'page') pageMode = 'block';
      else if (id === 'linked-database') pageMode = 'database';
    },
  });
  const triggers: TriggerMenu[] = [
    new TriggerMenu(view, atMenu(options.pages, options.today ?? (() => new Date()))),
    new TriggerMenu(view, emojiMenu(options.skinTone ?? (() => 0))),
  ];
  if (options.pages) {
    triggers.unshift(new TriggerMenu(view, pageLinkMenu(options.pages, () => pageMode, () => (pageMode = 'inline'))));
  }
  // A card made from a pasted link asks for its preview as "Refresh preview" would.
  const paste = new PasteMenu(view, { fetchPreview: options.fetchPreview ?? ((_url, blockId) => void fetchBookmarkPreview(view, blockId)) });
  const toolbar = new SelectionToolbar(view, {
    onCopyBlockLink: options.onCopyBlockLink,
    turnIntoPage: options.turnIntoPage,
    ai:
      options.ai ??
      (help
        ? { state: () => (aiAvailable() ? { available: true } : { available: false, reason: pageAi?.()?.unavailableReason?.() ?? NOT_CONFIGURED }), open: () => help.open() }
        : undefined),
    onNotice: options.onNotice,
  });
  const touch = new TouchToolbar(view, {
    coarsePointer: options.coarsePointer,
    openLinkEditor: () => void toolbar.openLinkEditor(),
    canEditLink: () => toolbar.canEditLink(),
  });
  const handle = new BlockHandle(view, {
    onCopyBlockLink: options.onCopyBlockLink,
    onNotice: options.onNotice,
    searchPages: options.pages ? (query) => options.pages!.search(query) : undefined,
    moveBlocksToPage: options.moveBlocksToPage,
    turnTableIntoDatabase: options.turnTableIntoDatabase,
    inlineDatabase: options.inlineDatabase,
    askAi: help ? { available: chatTakesBlocks, ask: askBlocks } : undefined,
  });
  const columnResize = new ColumnResize(view);
  const unhook = hookView(view, {
    afterUpdate: (_view, tr) => {
      slash.afterUpdate(tr);
      for (const menu of triggers) menu.afterUpdate(tr);
      paste.afterUpdate(tr);
      help?.afterUpdate(tr);
      if (help?.isOpen) toolbar.hide();
      else toolbar.update();
      touch.update();
    },
    keyDown: (_view, event) => {
      if (slash.keyDown(event) || paste.keyDown(event)) return true;
      if (triggers.some((menu) => menu.keyDown(event))) return true;
      // The block keys look for their blocks only when pressed: finding a selected run walks the page.
      const blockKey = isModSlash(event) ? 'menu' : isModD(event) && view.editable ? 'duplicate' : null;
      const target = blockKey ? keyTarget(view.state) : null;
      if (blockKey === 'menu' && target !== null) {
        handle.openMenu(target);
        return true;
      }
      const run = blockKey === 'duplicate' && target !== null ? blocksAt(view.state, target) : null;
      if (run) {
        const tr = duplicateBlocks(view.state, run);
        if (tr) view.dispatch(tr.scrollIntoView());
        return true;
      }
      if (isModK(event) && toolbar.canEditLink()) return toolbar.openLinkEditor();
      if (help && isModShiftJ(event)) {
        const selected = selectedRun(view.state);
        if (selected && chatTakesBlocks()) askBlocks(selected.nodes);
        else if (view.editable && aiAvailable()) help.open();
        else return false;
        return true;
      }
      return false;
    },
  });
  // The range the writing help works on stays marked while it is open.
  const previousDecorations = view.props.decorations;
  if (help) {
    view.setProps({
      decorations(state) {
        const own = help.decorations(state);
        const before = previousDecorations?.call(this, state);
        return own ?? before ?? null;
      },
    });
  }
  const onBlur = (): void => {
    slash.close();
    for (const menu of triggers) menu.close();
  };
  view.dom.addEventListener('blur', onBlur);
  return () => {
    view.dom.removeEventListener('blur', onBlur);
    unhook();
    if (help) {
      help.destroy();
      view.setProps({ decorations: previousDecorations });
    }
    slash.destroy();
    paste.destroy();
    for (const menu of triggers) menu.destroy();
    toolbar.destroy();
    touch.destroy();
    handle.destroy();
    columnResize.destroy();
  };
}
