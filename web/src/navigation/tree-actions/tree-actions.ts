// The one entry point for tree changes a person starts (sidebar, new-page button, move dialog, shortcuts). Each
// change is one undo step: capture is stopped before and after it, so it never merges with a neighbouring edit.
// In a read-only workspace every changing action shows the reason instead of acting.
import * as Y from 'yjs';
import { ensureJournal } from '../../documents/journals';
import { journalId, todayJournalDate } from '../../model/journal-date';
import type { NodeKind, NodeRecord } from '../../model/node-record';
import {
  archiveNode,
  createNode,
  moveNode,
  renameNode,
  restoreNode,
  setEncrypted,
  setFolderRole,
  setFullWidth,
  setNodeIcon,
  setNodeMode,
  trashNode,
  unarchiveNode,
} from '../../documents/tree-changes';
import { TreeCycleError, TreeKindError } from '../../documents/tree-errors';
import { getNode, isInTrash, listTrash, readSettings } from '../../documents/tree-queries';
import { getEncryptNewPages, listFavorites, reorderFavorite, reorderPin, setExpanded, toggleFavorite, togglePin } from '../../documents/user-doc';
import { inheritEncryption } from '../../documents/inherit-encryption';
import type { DocHandle } from '../../documents/doc-manager';
import type { Node as PMNode } from '@tiptap/pm/model';
import { replacePageContent, seedPage } from '../../editor/edits';
import { pageDoc } from '../../editor/schema';
import { displayTitle } from './display-title';
import { createDatabase } from '../../databases/create-database';
import type { ViewType } from '../../databases/views';
import { newId } from '../../model/new-id';
import { readOnlyNotice, type ReadOnlyReason } from '../../workspaces/read-only';
import { forgetPinScroll, pinScrollKey } from '../shell-state/pin-scroll';

export interface Notice {
  message: string;
  undo?: boolean;
  /** The node the notice offers to encrypt: it was moved, plain, into an encrypted page or database. */
  encrypt?: string;
}

export interface TreeActionsDeps {
  workspaceId: string;
  index: Y.Doc;
  user: Y.Doc;
  userId: string;
  undo: Y.UndoManager;
  readOnly: ReadOnlyReason | null;
  navigate(path: string): void;
  notify(notice: Notice, undo: () => void): void;
  openPageDoc(pageId: string): Promise<DocHandle>;
  /** The database's own document; a new database is created with it. */
  openDatabaseDoc?(databaseId: string): Promise<DocHandle>;
  startRename(id: string): void;
  copyText(text: string): Promise<void>;
  linkBase(): string;
  locale?: string;
  /** Deletes nodes for good (their documents, then the nodes, then blobs only they named); rejects with nothing done. */
  purge?: (ids: string[]) => Promise<void>;
  /** Asks the browser to keep its storage; a new page or database asks, at most once a page load. */
  askPersistence?: () => void;
  /** Whether this workspace's encrypted pages open on this device; absent where nothing is encrypted. */
  encryptedPagesOpen?: () => boolean;
}

export const MOVE_REFUSED = "It can't be moved there";
export const DUPLICATE_LOCKED = 'Unlock encrypted pages to duplicate this page';
export const DELETE_FAILED = "It couldn't be deleted, so it stays in the trash";
export const TRASH_EMPTIED = "Trash emptied. This can't be undone.";
/** Nodes deleted per step of emptying the trash, so the screen keeps drawing its progress. */
export const EMPTY_SLICE = 50;

export interface DropPlace {
  parentId: string | null;
  before?: string;
  after?: string;
}

export type TreeActions = ReturnType<typeof createTreeActions>;

export function pagePath(workspaceId: string, node: Pick<NodeRecord, 'id' | 'kind'>): string {
  const workspace = '/w/' + encodeURIComponent(workspaceId);
  if (node.kind === 'database') return workspace + '/d/' + encodeURIComponent(node.id);
  if (node.kind === 'folder') return workspace + '/?folder=' + encodeURIComponent(node.id);
  return workspace + '/p/' + encodeURIComponent(node.id);
}

/** The favourites the sidebar lists, in order: those whose node exists outside the trash. */
export function shownFavorites(index: Y.Doc, user: Y.Doc): string[] {
  return listFavorites(user).filter((id) => getNode(index, id) && !isInTrash(index, id));
}

export function createTreeActions(deps: TreeActionsDeps) {
  const { index, user, undo, workspaceId } = deps;

  /** Runs a change as its own undo step; false when the workspace is read-only. */
  function step(change: () => void): boolean {
    if (deps.readOnly) {
      deps.notify({ message: readOnlyNotice(deps.readOnly) }, () => {});
      return false;
    }
    undo.stopCapturing();
    change();
    undo.stopCapturing();
    return true;
  }

  /** Whether the person may change their own lists (favourites, pins); the reason is shown when not. */
  function personal(): boolean {
    if (!deps.readOnly || deps.readOnly === 'viewer') return true;
    deps.notify({ message: readOnlyNotice(deps.readOnly) }, () => {});
    return false;
  }

  const withUndo = (message: string) => deps.notify({ message, undo: true }, () => undo.undo());

  function usableFolder(id: string | undefined): string | null {
    if (!id) return null;
    const node = getNode(index, id);
    return node && node.kind === 'folder' && !isInTrash(index, id) ? id : null;
  }

  function expand(id: string | null): void {
    if (id) setExpanded(user, id, true);
  }

  /** Gives a new page its first content: the blocks, or one empty paragraph without them. */
  async function seed(pageId: string, blocks: readonly PMNode[] = []): Promise<void> {
    const handle = await deps.openPageDoc(pageId);
    try {
      if (blocks.length > 0) replacePageContent(handle.doc, pageDoc(blocks));
      else seedPage(handle.doc);
    } finally {
      handle.release();
    }
  }

  async function copy(text: string): Promise<void> {
    try {
      await deps.copyText(text);
      deps.notify({ message: 'Link copied' }, () => {});
    } catch {
      deps.notify({ message: 'Could not copy the link' }, () => {});
    }
  }

  /** Creates the node as one undo step, with whatever `complete` sets on it inside that same step. */
  function create(
    kind: NodeKind,
    parentId: string | null,
    extra: { title?: string; mode?: 'canvas'; after?: string } = {},
    complete?: (id: string) => void,
  ): NodeRecord | null {
    let created: NodeRecord | null = null;
    let notice: string | undefined;
    step(() => {
      created = createNode(index, { kind, parentId, userId: deps.userId, ...extra });
      if (kind !== 'folder') notice = inheritInto(created.id, parentId);
      complete?.(created.id);
    });
    if (created) expand(parentId);
    if (notice) deps.notify({ message: notice }, () => {});
    return created;
  }

  /** A new page or database under an encrypted parent (or for a person who wants it) starts encrypted. */
  function inheritInto(id: string, parentId: string | null): string | undefined {
    const parent = parentId === null ? null : getNode(index, parentId) ?? null;
    const inherited = inheritEncryption(parent, { encryptNewPages: getEncryptNewPages(deps.user), pagesOpen: deps.encryptedPagesOpen?.() ?? false });
    if (inherited.encrypted) setEncrypted(index, [id], true);
    return inherited.notice;
  }

  function openNode(id: string): void {
    const node = getNode(index, id);
    if (node) deps.navigate(pagePath(workspaceId, node));
  }

  function moveMessage(parentId: string | null): string {
    return parentId === null ? 'Moved to the workspace root' : 'Moved to “' + displayTitle(getNode(index, parentId), deps.locale) + '”';
  }

  function move(id: string, place: DropPlace): boolean {
    const node = getNode(index, id);
    if (!node) return false;
    let refused = false;
    const acted = step(() => {
      try {
        moveNode(index, id, place);
      } catch (error) {
        if (!(error instanceof TreeCycleError || error instanceof TreeKindError)) throw error;
        refused = true;
      }
    });
    if (!acted) return false;
    if (refused) {
      deps.notify({ message: MOVE_REFUSED }, () => {});
      return false;
    }
    expand(place.parentId);
    if (node.parentId === place.parentId) withUndo('Moved “' + displayTitle(node, deps.locale) + '”');
    else if (node.kind !== 'folder' && !node.encrypted && place.parentId !== null && getNode(index, place.parentId)?.encrypted) {
      // Inside an encrypted page it would stay readable to the server: say so, and offer to encrypt it too.
      deps.notify({ message: moveMessage(place.parentId) + ". It isn't encrypted.", undo: true, encrypt: id }, () => undo.undo());
    } else withUndo(moveMessage(place.parentId));
    return true;
  }

  const actions = {
    openNode,
    openPage: (id: string) => deps.navigate('/w/' + encodeURIComponent(workspaceId) + '/p/' + encodeURIComponent(id)),
    openDatabase: (id: string) => deps.navigate('/w/' + encodeURIComponent(workspaceId) + '/d/' + encodeURIComponent(id)),

    /** Without a parent the page goes to the Inbox folder when there is one; null asks for the top level. */
    async newPage(parent?: string | null, options: { mode?: 'canvas' } = {}): Promise<string | null> {
      const parentId = parent !== undefined ? parent : usableFolder(readSettings(index).inboxFolderId);
      const node = create('page', parentId, options.mode ? { mode: options.mode } : {});
      if (!node) return null;
      deps.askPersistence?.();
      await seed(node.id);
      openNode(node.id);
      return node.id;
    },

    createCanvasUnder: (parent?: string | null) => actions.newPage(parent, { mode: 'canvas' }),

    /** A database for a block of the page `parent`: made as `newDatabase` makes it, but left closed. */
    createDatabaseUnder: (parent: string | null, options: { title?: string; viewType?: ViewType } = {}) =>
      actions.newDatabase(parent, { ...options, open: false }),

    /** A titled page under the parent (the top level when it is gone), holding the blocks or seeded empty. */
    async createSubPage(parent: string | null, title: string, options: { blocks?: readonly PMNode[] } = {}): Promise<NodeRecord | null> {
      const parentId = parent && getNode(index, parent) ? parent : null;
      const node = create('page', parentId, { title });
      if (!node) return null;
      await seed(node.id, options.blocks);
      return node;
    },

    newFolder(parent: string | null = null): string | null {
      const node = create('folder', parent);
      if (node) deps.startRename(node.id);
      return node?.id ?? null;
    },

    /** The database node with its document (a table unless told otherwise), as one undo step, then opened. */
    async newDatabase(
      parent?: string | null,
      options: { title?: string; viewType?: ViewType; after?: string; open?: boolean } = {},
    ): Promise<string | null> {
      if (!deps.openDatabaseDoc) return null;
      if (deps.readOnly) {
        deps.notify({ message: readOnlyNotice(deps.readOnly) }, () => {});
        return null;
      }
      const id = newId();
      const handle = await deps.openDatabaseDoc(id);
      let created = false;
      let notice: string | undefined;
      try {
        created = step(() => {
          const made = createDatabase(
            {
              indexDoc: index,
              dbDoc: handle.doc,
              parentId: parent ?? null,
              title: options.title,
              viewType: options.viewType ?? 'table',
              userId: deps.userId,
              id,
              after: options.after,
            },
            (dbId) => ({
              indexDoc: index,
              dbDoc: handle.doc,
              dbId,
              userId: deps.userId,
              now: Date.now,
              locale: deps.locale ?? 'en-US',
              timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone,
            }),
          );
          if (made) notice = inheritInto(id, parent ?? null);
          return made;
        });
      } finally {
        handle.release();
      }
      if (notice) deps.notify({ message: notice }, () => {});
      if (!created) return null;
      expand(parent ?? null);
      deps.askPersistence?.();
      if (options.open !== false) openNode(id);
      return id;
    },

    rename(id: string, title: string): void {
      const node = getNode(index, id);
      if (!node || node.title === title.trim()) return;
      step(() => renameNode(index, id, title));
    },

    async duplicate(id: string): Promise<string | null> {
      const node = getNode(index, id);
      if (!node || node.kind !== 'page') return null;
      // A locked page's content cannot be read, so there is nothing to copy.
      if (node.encrypted && !(deps.encryptedPagesOpen?.() ?? false)) {
        deps.notify({ message: DUPLICATE_LOCKED }, () => {});
        return null;
      }
      // Icon, width and encryption belong to the same undo step as the copy itself: one Undo takes it all away.
      const copy = create('page', node.parentId, { title: node.title ? node.title + ' (copy)' : '', after: id }, (copyId) => {
        if (node.icon) setNodeIcon(index, copyId, node.icon);
        if (node.fullWidth) setFullWidth(index, copyId, true);
        if (node.encrypted) setEncrypted(index, [copyId], true);
      });
      if (!copy) return null;
      const [from, to] = await Promise.all([deps.openPageDoc(id), deps.openPageDoc(copy.id)]);
      try {
        Y.applyUpdate(to.doc, Y.encodeStateAsUpdate(from.doc), 'local');
      } finally {
        from.release();
        to.release();
      }
      openNode(copy.id);
      return copy.id;
    },

    trash(id: string): void {
      if (!getNode(index, id)) return;
      if (step(() => trashNode(index, id))) withUndo('Moved to trash');
    },

    restore(id: string): void {
      if (!getNode(index, id)) return;
      if (step(() => restoreNode(index, id))) deps.notify({ message: 'Restored' }, () => {});
    },

    /** Deletes the node and everything below it for good; a purge leaves nothing for the tree's undo. */
    async deleteForever(id: string): Promise<boolean> {
      if (!getNode(index, id) || !deps.purge) return false;
      if (deps.readOnly) return step(() => {});
      try {
        await deps.purge([id]);
      } catch {
        deps.notify({ message: DELETE_FAILED }, () => {});
        return false;
      }
      undo.clear();
      return true;
    },

    /** Deletes the whole trash for good in slices, telling its progress; one notice at the end. */
    async emptyTrash(progress?: (done: number, total: number) => void): Promise<boolean> {
      if (!deps.purge) return false;
      if (deps.readOnly) return step(() => {});
      const ids = listTrash(index).map((node) => node.id);
      let done = 0;
      try {
        for (let at = 0; at < ids.length; at += EMPTY_SLICE) {
          const slice = ids.slice(at, at + EMPTY_SLICE);
          await deps.purge(slice);
          done += slice.length;
          progress?.(done, ids.length);
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
      } catch {
        deps.notify({ message: DELETE_FAILED }, () => {});
        return false;
      } finally {
        if (done > 0) undo.clear();
      }
      deps.notify({ message: TRASH_EMPTIED }, () => {});
      return true;
    },

    archive(id: string): void {
      const archiveId = usableFolder(readSettings(index).archiveFolderId);
      if (!archiveId || archiveId === id || !getNode(index, id)) return;
      if (step(() => archiveNode(index, id))) withUndo('Archived');
    },

    unarchive(id: string): void {
      if (!getNode(index, id)) return;
      if (step(() => unarchiveNode(index, id))) withUndo('Moved out of the archive');
    },

    /** Favourites and pins are personal: a viewer may change them, a removed or signed-out person may not. */
    toggleFavorite: (id: string): boolean | null => (personal() ? toggleFavorite(user, id) : null),
    togglePin(id: string): boolean | null {
      if (!personal()) return null;
      const on = togglePin(user, id);
      if (!on) forgetPinScroll(pinScrollKey(deps.workspaceId, id));
      return on;
    },

    setRole(id: string | null, role: 'inbox' | 'archive'): void {
      step(() => setFolderRole(index, role, id));
    },

    setFullWidth(id: string, on: boolean): void {
      if (getNode(index, id)) step(() => setFullWidth(index, id, on));
    },

    /** Sets the node's icon; null removes it. */
    setIcon(id: string, icon: string | null): void {
      if (getNode(index, id)) step(() => setNodeIcon(index, id, icon));
    },

    /** Takes back the last tree change (Ctrl+Z where the tree has the focus). */
    undoLast(): void {
      if (!deps.readOnly) undo.undo();
    },

    moveTo: (id: string, parentId: string | null) => move(id, { parentId }),
    dropMove: (id: string, place: DropPlace) => move(id, place),

    /** Moves a favourite to an index of the list the sidebar shows. Favourites are personal: a viewer may
     *  order them, a removed or signed-out person may not. */
    moveFavorite(id: string, target: number): void {
      if (!personal()) return;
      const others = shownFavorites(index, user).filter((entry) => entry !== id);
      if (others.length === 0) return;
      const at = Math.max(0, Math.min(others.length, target));
      reorderFavorite(user, id, at < others.length ? { before: others[at] } : { after: others[others.length - 1] });
    },

    /** Moves a pin before or after another; personal, as favourites are. */
    movePin(id: string, place: { before: string } | { after: string }): void {
      if (id === ('before' in place ? place.before : place.after) || !personal()) return;
      reorderPin(user, id, place);
    },

    setPageMode(id: string, mode: 'page' | 'canvas'): void {
      if (getNode(index, id)) step(() => setNodeMode(index, id, mode === 'canvas' ? 'canvas' : null));
    },

    setExpanded: (id: string, open: boolean) => setExpanded(user, id, open),

    async openJournal(date: string = todayJournalDate()): Promise<void> {
      if (deps.readOnly) {
        const existing = getNode(index, journalId(date));
        if (existing && !isInTrash(index, existing.id)) openNode(existing.id);
        else deps.notify({ message: readOnlyNotice(deps.readOnly) }, () => {});
        return;
      }
      let node: NodeRecord | null = null;
      step(() => {
        node = ensureJournal(index, date, { locale: deps.locale, userId: deps.userId });
      });
      if (!node) return;
      await seed((node as NodeRecord).id);
      openNode((node as NodeRecord).id);
    },

    async copyLink(id: string): Promise<void> {
      const node = getNode(index, id);
      if (!node) return;
      await copy(deps.linkBase() + pagePath(workspaceId, node.kind === 'database' ? node : { id, kind: 'page' }));
    },

    /** The page's link followed by "#" and the block's id. */
    copyBlockLink: (pageId: string, blockId: string): Promise<void> =>
      copy(deps.linkBase() + pagePath(workspaceId, { id: pageId, kind: 'page' }) + '#' + encodeURIComponent(blockId)),
  };
  return actions;
}
