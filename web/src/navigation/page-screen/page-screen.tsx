// The page screen's body: the route's page opened through the workspace's document manager, its title from the
// index document, and the block editor on its content with the workspace's page search, links and notices.

import { useParams, useRouter, useRouterState, useSearch } from '@tanstack/react-router';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { useStore } from '../../workspaces/store-context';
import type { DocHandle, DocManager } from '../../documents/doc-manager';
import { nodesMap } from '../../model/node-record';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { useFiles } from '../../files/files-context';
import { localBlobSource } from '../../files/blob-source';
import { pageFileCallbacks } from '../../files/page-files';
import { dropOpenedBlobUrls } from '../../files/blob-watch';
import { pageFileServices } from '../../files/page-file-services';
import { saveFile } from '../../platform/save-file';
import { isNativeApp } from '../../platform/load';
import { useImagesOnly, useMaxFileBytes } from '../../files/use-file-limits';
import type { LocalStore } from '../../store/client/local-store';
import type { EditorCallbacks } from '../../editor/core/editor-context';
import { PageEditor } from '../../editor/page-editor';
import type { DocPresence } from '../../editor/core/doc-presence';
import { PageHeader, TITLE_PLACEHOLDER, type PageHeaderHost, type PageHeaderProps } from '../../editor/page-header/page-header';
import { showActionNotice, showNotice } from '../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { useTreeActions } from '../tree-actions/use-tree-actions';
import { PageActions } from '../node-menu/page-actions';
import { followPinScroll, pinScrollKey } from '../shell-state/pin-scroll';
import { dismissHint, isHintDismissed, listPins, listRecentIcons, touchRecentIcon, watchHints } from '../../documents/user-doc';
import { createLinkPreview, linkPreviewsSwitchedOn } from '../../workspaces/link-preview';
import { useServerInfo } from '../../session/use-session';
import { COVER_MAX_SIDE, ICON_MAX_SIDE, pageMediaCallbacks, pictureUpload } from './page-media';
import { TrashBanner } from './trash-banner';
import { BacklinksPanel } from './backlinks/backlinks-panel';
import { LocalGraphToggle } from './local-graph-toggle';
import { EncryptedBadge } from './page-lock';
import { useSharedDocManager } from './use-shared-manager';
import { EncryptedPage, useOpenDoc } from './encrypted-page';
import { keyringSealer, openSealedFile } from '../../sync/sealed/sealed-files';
import { workspaceKeyring } from '../../sync/sealed/workspace-keys';
import { appendToPage } from './move-blocks';
import { pageCallbacks } from './page-search';
import { usePageAi } from './page-ai';
import { recordVisitWhenPossible } from './record-visit';
import { PageAddressGate } from './page-address';
import { PageBreadcrumb } from './breadcrumb';
import { useBlockAnchor } from './block-anchor';
import { PresencePile, useDocPresence, useMemberNames, usePresentPeople } from './presence-pile';
import { useJournalOnFirstEdit } from './journal-day';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { formatDocName } from '../../model/doc-name';
import { useDatabaseBlocks } from '../../databases/screens/database-block';
import { PageRow, usePageRowLink } from '../../databases/screens/row/page-row';
import { useDailyTasksBlocks } from '../../databases/screens/daily-tasks/daily-tasks-block';
import { insertHostBlock } from '../../editor/menus/slash-actions';
import { pageSchema } from '../../editor/schema';
import type { EditorView } from '@tiptap/pm/view';
import type { TreeActions } from '../tree-actions/tree-actions';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';
import { DatabaseActions } from '../../databases/actions';
import { CombinedUndo, createDatabaseUndo } from '../../databases/undo';
import { tableImport, turnTableIntoDatabase } from '../../databases/screens/table-conversion';
import { screenLocale, screenTimeZone } from '../../databases/screens/database-context';
import { CanvasBoard } from '../../canvas-view/canvas-board';
import { cameraStorageKey } from '../../canvas-view/camera';
import { CANVAS_HINT, ModeSwitch, useCanvasHint, type ViewMode } from '../../canvas-view/mode-switch';
import { shownPageMode, switchPageMode } from '../node-menu/page-mode';
import { keyCaps } from '../shortcuts/shortcut-store';
import type { ReadOnlyReason } from '../../workspaces/read-only';
import { FrameBlock } from '../../canvas-view/frame-block';
import { useFrameHost } from '../../canvas-view/frame-link';
import { framePath, FramePreview, PREVIEW_MAX_ZOOM, PREVIEW_PADDING, type FramePreviewRequest } from '../../canvas-view/frame-preview';
import { serverOrigin } from '../../session/connection';
import { usePortalBlocks } from '../../databases/screens/database-block';
import type { CanvasFrameProps } from '../../editor/core/editor-context';
import { PageActivity } from './page-activity';
import { ReviewBanner } from './review-banner';
import { RowPageProperties, RowTemplateBar, useRowDatabase } from './row-parts';

export const UNTITLED = TITLE_PLACEHOLDER;
export const PAGE_LOAD_FAILED = "This page can't be opened right now.";

/** A value read from the index document, read again whenever its nodes change. */
function useIndexValue<T>(index: Y.Doc | null, read: (index: Y.Doc) => T, none: T): T {
  const subscribe = (listener: () => void) => {
    if (!index) return () => {};
    const nodes = nodesMap(index);
    nodes.observeDeep(listener);
    return () => nodes.unobserveDeep(listener);
  };
  const get = () => (index ? read(index) : none);
  return useSyncExternalStore(subscribe, get, get);
}

/** The canvas mode hint over this page, seen once per person (their user document). */
function usePageCanvasHint(userDoc: Y.Doc, pageId: string, mode: ViewMode, journal: boolean) {
  const seen = useSyncExternalStore(
    (listener) => watchHints(userDoc, listener),
    () => isHintDismissed(userDoc, CANVAS_HINT),
  );
  const markSeen = useMemo(() => () => dismissHint(userDoc, CANVAS_HINT), [userDoc]);
  return useCanvasHint({ pageId, mode, journal, seen, markSeen });
}

/** The fields of the node its header shows; the same object while they stay the same. */
function usePageNode(index: Y.Doc | null, pageId: string): PageHeaderProps['node'] {
  const key = useIndexValue(
    index,
    (doc) => {
      const node = getNode(doc, pageId);
      return JSON.stringify({ id: pageId, title: node?.title ?? '', icon: node?.icon, cover: node?.cover, createdAt: node?.createdAt ?? 0 });
    },
    '',
  );
  return useMemo(() => (key ? JSON.parse(key) : { id: pageId, title: '', createdAt: 0 }), [key, pageId]);
}

/** Whether the page is shown at the full width of the screen. */
const usePageFullWidth = (index: Y.Doc | null, pageId: string): boolean => useIndexValue(index, (doc) => getNode(doc, pageId)?.fullWidth === true, false);

/** Whether the page's content is end-to-end encrypted. */
const usePageEncrypted = (index: Y.Doc | null, pageId: string): boolean => useIndexValue(index, (doc) => getNode(doc, pageId)?.encrypted === true, false);

/** Whether the page or one of its ancestors is in the trash. */
const usePageTrashed = (index: Y.Doc | null, pageId: string): boolean => useIndexValue(index, (doc) => isInTrash(doc, pageId), false);

type Opened = { index: DocHandle; page: DocHandle } | { error: string } | null;

function useOpenedPage(manager: DocManager, pageId: string): Opened {
  const [opened, setOpened] = useState<Opened>(null);
  useEffect(() => {
    let live = true;
    const handles: DocHandle[] = [];
    setOpened(null);
    Promise.all([manager.openIndex(), manager.openPage(pageId)]).then(
      ([index, page]) => {
        handles.push(index, page);
        if (live) setOpened({ index, page });
        else handles.forEach((handle) => handle.release());
      },
      () => live && setOpened({ error: PAGE_LOAD_FAILED }),
    );
    return () => {
      live = false;
      handles.forEach((handle) => handle.release());
    };
  }, [manager, pageId]);
  return opened;
}

export interface PageViewProps {
  manager: DocManager;
  pageId: string;
  callbacks?: EditorCallbacks;
  readOnly?: boolean;
  /** Other people on the page, whose carets the editor draws. */
  presence?: DocPresence | null;
  /** Drawn beside the title while the page exists: its mode switch and menu. */
  titleActions?: ReactNode;
  /** Drawn above the title while the page is in the trash. */
  trashBanner?: ReactNode;
  /** Drawn over the content while the page is outside the trash: the review banner. */
  reviewBanner?: ReactNode;
  /** The page's remembered scroll place while it is pinned. */
  scrollMemory?: { key: string; pinned(): boolean };
  /** Where the locked view of an encrypted page leads (the encryption settings). */
  onNavigate?(path: string): void;
  /** What the header's cover, icon and journal links need of the workspace. */
  header?: PageHeaderHost;
  /** Drawn under the content while the page exists outside the trash: the backlinks panel. */
  footer?: ReactNode;
  /** The view the page is shown in; "canvas" draws its board in place of the title and editor. */
  mode?: ViewMode;
  /** Draws the page's canvas on its document. */
  canvas?: (doc: Y.Doc, page: { title: string; readOnly: boolean }) => ReactNode;
  /** Drawn under the header in page mode: a database row's properties. */
  rowProperties?: ReactNode;
  /** Drawn over the body editor in page mode, given the page's document: a database row's templates. */
  bodyTop?: (doc: Y.Doc) => ReactNode;
}

/** The page body for a manager and page id: title and editor, playing what an agent does to the page. */
export function PageView(props: PageViewProps) {
  return (
    <PageActivity workspaceId={props.manager.workspaceId} pageId={props.pageId}>
      <PageViewBody {...props} />
    </PageActivity>
  );
}

function PageViewBody({ manager, pageId, callbacks, readOnly, presence, titleActions, trashBanner, reviewBanner, scrollMemory, onNavigate, header, footer, mode = 'page', canvas, rowProperties, bodyTop }: PageViewProps) {
  const opened = useOpenedPage(manager, pageId);
  const scrollerRef = useRef<HTMLElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const ready = !!opened && 'page' in opened;
  const memory = useRef(scrollMemory);
  memory.current = scrollMemory;
  const memoryKey = scrollMemory?.key;
  useEffect(() => {
    const scroller = scrollerRef.current;
    const content = contentRef.current;
    if (!ready || !memoryKey || !scroller || !content) return;
    return followPinScroll(scroller, content, memoryKey, () => memory.current?.pinned() ?? false);
  }, [ready, memoryKey]);
  const index = opened && 'index' in opened ? opened.index.doc : null;
  const node = usePageNode(index, pageId);
  const trashed = usePageTrashed(index, pageId);
  const fullWidth = usePageFullWidth(index, pageId);
  const encrypted = usePageEncrypted(index, pageId);
  const exists = useIndexValue(index, (doc) => getNode(doc, pageId) !== undefined, false);
  // Once a page was encrypted here, its document may have been dropped by a lock: each mode opens its own.
  const [wasEncrypted, setWasEncrypted] = useState(false);
  if (encrypted && !wasEncrypted) setWasEncrypted(true);
  const plainDoc = useOpenDoc(manager, pageId, wasEncrypted && !encrypted);
  if (opened && 'error' in opened) {
    return (
      <p role="alert" className="p-6">
        {opened.error}
      </p>
    );
  }
  // A journal day not written yet has nothing to switch, favourite, pin or act on.
  const shownActions = exists ? titleActions : undefined;
  if (mode === 'canvas' && canvas) {
    const page = { title: node.title, readOnly: !!readOnly || trashed };
    return (
      <main data-screen="page" data-page-id={pageId} data-mode="canvas" className="flex h-full flex-col">
        {trashed ? trashBanner : reviewBanner}
        <div className="flex items-center gap-3 border-b border-black/5 px-4 py-2 dark:border-white/10">
          <h1 data-page-title="" className="min-w-0 truncate font-semibold">
            {node.title || UNTITLED}
          </h1>
          <div className="ml-auto">{shownActions}</div>
        </div>
        <div className="relative min-h-0 flex-1">
          {opened && 'page' in opened ? (
            encrypted ? (
              <EncryptedPage manager={manager} pageId={pageId} index={opened.index.doc} onNavigate={(path) => onNavigate?.(path)} editor={(doc) => canvas(doc, page)} />
            ) : wasEncrypted && !plainDoc ? (
              <div aria-busy="true" className="h-24" />
            ) : (
              canvas(plainDoc ?? opened.page.doc, page)
            )
          ) : (
            <div aria-busy="true" className="h-24" />
          )}
        </div>
      </main>
    );
  }
  // Painting is contained to the scroller: in WebKit a keystroke on a long page otherwise costs about twice the
  // rendering work of the same page drawn alone. Fixed menus of what the page draws live in the body.
  return (
    <main ref={scrollerRef} data-screen="page" data-page-id={pageId} className="h-full overflow-y-auto [contain:paint]">
      {trashed ? trashBanner : reviewBanner}
      <div ref={contentRef} data-full-width={fullWidth ? '' : undefined} className={`mx-auto w-full px-6 pt-10 ${fullWidth ? '' : 'max-w-[720px]'}`}>
        {index ? (
          <PageHeader
            index={index}
            node={node}
            editable={!readOnly && !trashed}
            titleActions={shownActions}
            host={{ ...header, focusBody: () => contentRef.current?.querySelector<HTMLElement>('.page-editor')?.focus() }}
          />
        ) : (
          <div className="mb-4 h-10" />
        )}
        {rowProperties}
        {opened && 'page' in opened ? (
          encrypted ? (
            <EncryptedPage
              manager={manager}
              pageId={pageId}
              index={opened.index.doc}
              onNavigate={(path) => onNavigate?.(path)}
              editor={(doc) => (
                <>
                  {bodyTop?.(doc)}
                  <PageEditor key={doc.guid} doc={doc} pageKey={manager.workspaceId + ':' + pageId} callbacks={callbacks} readOnly={readOnly} presence={presence ?? undefined} />
                </>
              )}
            />
          ) : wasEncrypted && !plainDoc ? (
            <div aria-busy="true" className="h-24" />
          ) : (
            <>
              {bodyTop?.(plainDoc ?? opened.page.doc)}
              <PageEditor
                key={plainDoc?.guid ?? opened.page.name}
                doc={plainDoc ?? opened.page.doc}
                pageKey={manager.workspaceId + ':' + pageId}
                callbacks={callbacks}
                readOnly={readOnly}
                presence={presence ?? undefined}
              />
            </>
          )
        ) : (
          <div aria-busy="true" className="h-24" />
        )}
        {exists && !trashed && footer}
        <div className="h-24" />
      </div>
    </main>
  );
}

/** The slash items that make a database: it goes under the page, and its block (or a link to it) where the caret is. */
async function databaseSlashItem(actions: TreeActions, pageId: string, id: string, view: EditorView): Promise<void> {
  if (id === 'daily') {
    const tr = insertHostBlock(view.state, pageSchema.nodes.dailyTasks.create({}));
    if (tr) view.dispatch(tr.scrollIntoView());
    return;
  }
  if (id !== 'database' && id !== 'board' && id !== 'database-page') return;
  const dbId = await actions.createDatabaseUnder(pageId, { viewType: id === 'board' ? 'kanban' : 'table' });
  if (!dbId || view.isDestroyed) return;
  const block = id === 'database-page' ? pageSchema.nodes.pageLink.create({ pageId: dbId }) : pageSchema.nodes.database.create({ databaseId: dbId });
  const tr = insertHostBlock(view.state, block);
  if (tr) view.dispatch(tr.scrollIntoView());
}

/** "Turn into database": the database is made under the page and holds its document open until the rows are in. */
async function convertTable(workspace: WorkspaceValue, actions: TreeActions, pageId: string, rows: string[][], headerRow: boolean, replace: (dbId: string) => boolean) {
  let handle: DocHandle | null = null;
  let undo: CombinedUndo | null = null;
  try {
    await turnTableIntoDatabase(tableImport(rows, headerRow), {
      async createDatabase() {
        const dbId = await actions.createDatabaseUnder(pageId);
        if (!dbId) return null;
        handle = await workspace.docs.openDatabase(dbId);
        undo = new CombinedUndo([createDatabaseUndo(handle.doc), workspace.undo]);
        const dbActions = new DatabaseActions({
          indexDoc: workspace.indexDoc,
          dbDoc: handle.doc,
          dbId,
          undo,
          userId: workspace.userId,
          notify: (notice) => showNotice(notice.message),
          readOnly: () => null,
          locale: screenLocale(),
          timeZone: screenTimeZone(),
        });
        return { dbId, actions: dbActions };
      },
      replaceTable: replace,
      trashDatabase: (dbId) => actions.trash(dbId),
      notify: (message) => showNotice(message),
    });
  } finally {
    (undo as CombinedUndo | null)?.destroy();
    (handle as DocHandle | null)?.release();
  }
}

/** What the editor of the page is given by its workspace: uploads, page search and references, links, notices. */
function usePageCallbacks(store: LocalStore, pageId: string, databases: EditorCallbacks['databases'], dailyTasks?: EditorCallbacks['dailyTasks']): EditorCallbacks {
  const workspace = useWorkspace();
  const linkPreview = usePageLinkPreview(store, pageId);
  const ai = usePageAi(pageId);
  const actions = useTreeActions();
  const files = useFiles();
  const maxBytes = useMaxFileBytes();
  const imagesOnly = useImagesOnly();
  const router = useRouter();
  // An encrypted page seals the files put into it and opens the sealed ones it shows.
  const encrypted = useIndexValue(workspace.indexDoc, (doc) => getNode(doc, pageId)?.encrypted === true, false);
  const accountId = workspace.info.accountId;
  // When the keys lock, the opened forms of sealed files leave the screen at once.
  useEffect(() => {
    if (!accountId) return;
    const keyring = workspaceKeyring(accountId, workspace.workspaceId).keyring;
    return keyring?.subscribe((event) => {
      if (event === 'locked') dropOpenedBlobUrls();
    });
  }, [accountId, workspace.workspaceId]);
  const uploads = useMemo(() => {
    const queue = files?.queue;
    const keyring = accountId ? workspaceKeyring(accountId, workspace.workspaceId).keyring : null;
    const plain = files?.source ?? localBlobSource(store);
    const source = keyring ? { ...plain, open: (blob: Blob) => openSealedFile(blob, keyring) } : plain;
    const api = files?.api ?? null;
    const workspaceId = files?.workspaceId ?? workspace.workspaceId;
    const services = pageFileServices({
      workspaceId,
      syncs: files?.syncs ?? false,
      store,
      source,
      queue: queue ?? null,
      blobExists: api ? (hash) => api.blobExists(workspaceId, hash) : null,
      uploadLimit: maxBytes,
      notify: (message) => showNotice(message),
      saveFile: (blob, name) => saveFile(blob, name),
      openSyncSettings: () => void router.navigate({ to: '/w/$workspaceId/settings/$page', params: { workspaceId, page: 'sync' } }),
    });
    return {
      ...pageFileCallbacks({
        putBlob: (file) => store.putBlob(file),
        enqueue: queue ? (hash) => queue.enqueue(hash) : undefined,
        source,
        maxBytes,
        imagesOnly,
        sealed: encrypted,
        sealer: keyring ? keyringSealer(keyring) : null,
      }),
      files: services,
    };
  }, [files, store, maxBytes, imagesOnly, router, encrypted, accountId, workspace.workspaceId]);
  return useMemo<EditorCallbacks>(() => {
    const locale = typeof navigator !== 'undefined' ? navigator.language : undefined;
    const source = { index: workspace.indexDoc, user: workspace.userDoc, currentPageId: pageId, locale };
    return {
      ...uploads,
      ...pageMediaCallbacks(),
      icons: { recent: () => listRecentIcons(workspace.userDoc), record: (icon) => touchRecentIcon(workspace.userDoc, icon) },
      linkPreview,
      locale,
      pages: pageCallbacks(source, actions),
      onOpenPage: (id) => actions.openPage(id),
      onNotice: (text, action) => (action ? showActionNotice(text, { label: action.label, onClick: action.run }) : showNotice(text)),
      onCopyBlockLink: (blockId) => void actions.copyBlockLink(pageId, blockId),
      // The new page sits under this one, holding the blocks the mention replaces.
      turnIntoPage: async (title, blocks) => {
        const node = await actions.createSubPage(pageId, title, { blocks });
        if (!node) throw new Error('The page was not created.');
        return node.id;
      },
      // "Move to…": written into the other page first; the editor then removes the blocks here.
      moveBlocksToPage: (targetId, blocks) => appendToPage({ index: workspace.indexDoc, docs: workspace.docs }, targetId, blocks),
      today: () => new Date(),
      databases,
      dailyTasks,
      slashItem: (id, view) => databaseSlashItem(actions, pageId, id, view),
      turnTableIntoDatabase: (rows, headerRow, replace) => void convertTable(workspace, actions, pageId, rows, headerRow, replace),
      inlineDatabase: {
        livesHere: (id) => getNode(workspace.indexDoc, id)?.parentId === pageId,
        trash: (id) => {
          actions.trash(id);
          return isInTrash(workspace.indexDoc, id);
        },
      },
      ai,
    };
  }, [uploads, workspace, actions, pageId, databases, dailyTasks, linkPreview, ai]);
}

/** Bookmark previews from the workspace's server, asked for only while every condition holds. */
function usePageLinkPreview(store: LocalStore, pageId: string): EditorCallbacks['linkPreview'] {
  const workspace = useWorkspace();
  const access = useWorkspaceAccess();
  const upload = usePictureUpload(store);
  const offers = useServerInfo().data?.features?.linkPreviews === true;
  const live = useRef({ access, offers });
  live.current = { access, offers };
  return useMemo(() => {
    return createLinkPreview({
      workspaceId: workspace.workspaceId,
      conditions: () => ({
        synced: live.current.access.syncEnabled,
        serverOffers: live.current.offers,
        switchedOn: linkPreviewsSwitchedOn(workspace.workspaceId),
        role: workspace.info.role,
        sealed: getNode(workspace.indexDoc, pageId)?.encrypted === true,
      }),
      storePicture: (picture, maxSide) => upload(picture, maxSide),
    });
  }, [pageId, workspace, upload]);
}

/** The header's cover and icon uploads, stored pictures, recent icons and journal days. */
function usePageHeaderHost(store: LocalStore, callbacks: EditorCallbacks, undo: Y.UndoManager, actions: TreeActions): PageHeaderHost {
  const workspace = useWorkspace();
  const upload = usePictureUpload(store);
  return useMemo<PageHeaderHost>(() => {
    return {
      undo,
      loadCover: callbacks.files?.watchBlob,
      coverFiles: callbacks.files,
      uploadCover: callbacks.uploadImage ? (file, stage) => upload(file, COVER_MAX_SIDE, stage) : undefined,
      uploadIcon: callbacks.uploadImage ? (file) => upload(file, ICON_MAX_SIDE) : undefined,
      recentIcons: () => listRecentIcons(workspace.userDoc),
      recordIcon: (icon) => touchRecentIcon(workspace.userDoc, icon),
      openJournal: (date) => void actions.openJournal(date),
    };
  }, [callbacks, undo, actions, upload, workspace.userDoc]);
}

/**
 * Pictures prepared at a longest side and stored as the workspace's blobs (queued for upload when it syncs). They
 * stay plain on an encrypted page too: covers and icons live in the tree every member reads.
 */
function usePictureUpload(store: LocalStore): ReturnType<typeof pictureUpload> {
  const files = useFiles();
  const maxBytes = useMaxFileBytes();
  return useMemo(() => {
    const queue = files?.queue;
    return pictureUpload({ putBlob: (file) => store.putBlob(file), enqueue: queue ? (hash) => queue.enqueue(hash) : undefined, maxBytes });
  }, [store, files, maxBytes]);
}

/** The page's view mode as the address and the stored mode give it, and the switch to a given mode. */
function usePageMode(pageId: string, actions: TreeActions, readOnly: ReadOnlyReason | null): { mode: ViewMode; showMode(mode: ViewMode): void } {
  const { indexDoc } = useWorkspace();
  const router = useRouter();
  const search = useSearch({ strict: false }) as { mode?: ViewMode };
  const stored = useIndexValue(indexDoc, (doc) => getNode(doc, pageId)?.mode, undefined);
  const mode = shownPageMode(search.mode, stored);
  const showMode = (next: ViewMode) => {
    if (next === mode) return;
    const here = router.state.location;
    switchPageMode({ index: indexDoc, readOnly, setPageMode: (id, value) => actions.setPageMode(id, value), replace: (path) => router.history.replace(path) }, pageId, {
      pathname: here.pathname,
      search: here.search as { mode?: unknown },
      hash: here.hash,
    });
  };
  return { mode, showMode };
}

/** The page of the route "/w/$workspaceId/p/$pageId", mounted afresh for every page id. */
export function PageScreen(props: { workspaceId?: string; pageId?: string; notFound?: ReactNode }) {
  const params = useParams({ strict: false }) as { workspaceId?: string; pageId?: string };
  const workspaceId = props.workspaceId ?? params.workspaceId ?? '';
  const pageId = props.pageId ?? params.pageId ?? '';
  const { ctx } = useStore();
  const manager = useSharedDocManager(ctx.store, workspaceId);
  const actions = useTreeActions();
  const openPageRow = usePageRowLink();
  const blocks = useDatabaseBlocks({ openRow: (dbId, rowId) => openPageRow(dbId, rowId), openDatabase: (dbId) => actions.openDatabase(dbId) });
  const { indexDoc: pageIndex } = useWorkspace();
  const journalDay = useIndexValue(pageIndex, (doc) => getNode(doc, pageId)?.journalDate ?? '', '');
  const daily = useDailyTasksBlocks((dbId, rowId) => openPageRow(dbId, rowId), journalDay || undefined);
  const router = useRouter();
  const { indexDoc, userDoc, undo } = useWorkspace();
  // Canvas frame blocks open their page on its canvas at the frame, or the frame over page mode.
  const [framePreview, setFramePreview] = useState<FramePreviewRequest | null>(null);
  const location = useRouterState({ select: (state) => state.location.href });
  useEffect(() => setFramePreview(null), [location]);
  const frames = usePortalBlocks<CanvasFrameProps>((props) =>
    manager ? (
      <FrameBlock
        block={props}
        hostPageId={pageId}
        manager={manager}
        index={indexDoc}
        openFrame={(target, frameId) => router.history.push(framePath(workspaceId, target, frameId))}
        preview={(frameId, title, returnFocus) => setFramePreview({ pageId, frameId, title, returnFocus })}
        frameLink={(target, frameId) => ({ full: serverOrigin() + framePath(workspaceId, target, frameId), path: framePath(workspaceId, target, frameId) })}
        desktop={isNativeApp()}
        onCopyBlockLink={(blockId) => callbacksRef.current?.onCopyBlockLink?.(blockId)}
      />
    ) : null,
  );
  const baseCallbacks = usePageCallbacks(ctx.store, pageId, blocks.databases, daily.dailyTasks);
  // The frame blocks are drawn before the callbacks they copy block links with are made.
  const callbacksRef = useRef<EditorCallbacks | null>(null);
  const frameHost = useFrameHost({ manager, pageId, index: indexDoc, workspaceId, serverOrigin: serverOrigin() });
  const callbacks = useMemo(() => ({ ...baseCallbacks, canvasFrames: { ...frames.callbacks, ...frameHost } }), [baseCallbacks, frames.callbacks, frameHost]);
  callbacksRef.current = callbacks;
  const header = usePageHeaderHost(ctx.store, callbacks, undo, actions);
  // A viewer, a removed member or a signed-out person reads the page without editing it.
  const { reason, syncEnabled } = useWorkspaceAccess();
  useEffect(() => recordVisitWhenPossible(indexDoc, userDoc, pageId), [indexDoc, userDoc, pageId]);
  const { mode, showMode } = usePageMode(pageId, actions, reason);
  const canvasHint = usePageCanvasHint(userDoc, pageId, mode, journalDay !== '');
  const imagesOnly = useImagesOnly();
  const { userId } = useWorkspace();
  const hash = useRouterState({ select: (state) => state.location.hash });
  const [anchorRoot, setAnchorRoot] = useState<HTMLElement | null>(null);
  useBlockAnchor(anchorRoot);
  const { info } = useWorkspace();
  const sealedPage = usePageEncrypted(indexDoc, pageId);
  const pageTrashed = usePageTrashed(indexDoc, pageId);
  const rowDb = useRowDatabase(indexDoc, pageId);
  useJournalOnFirstEdit(manager, indexDoc, pageId, userId, reason === null);
  const { people, awareness } = usePresentPeople(useSyncConnection(), formatDocName({ kind: sealedPage ? 'epage' : 'page', workspaceId, id: pageId }), userId);
  const names = useMemberNames(workspaceId, people);
  const presence = useDocPresence(awareness, userId, names);
  if (!manager || manager.workspaceId !== workspaceId) return <div aria-busy="true" />;
  return (
    <PageAddressGate index={indexDoc} workspaceId={workspaceId} pageId={pageId} notFound={props.notFound}>
    <div ref={setAnchorRoot} className="flex h-full min-h-0 flex-col">
    <header className="flex h-11 shrink-0 items-center gap-2 border-b border-black/10 px-3 dark:border-white/10">
      <PageBreadcrumb index={indexDoc} workspaceId={workspaceId} workspaceName={info.name} pageId={pageId} />
      <PresencePile people={people} names={names} />
    </header>
    <div className="min-h-0 flex-1">
    {blocks.portals}
    {daily.portals}
    {frames.portals}
    {framePreview && (
      <FramePreview
        request={framePreview}
        manager={manager}
        desktop={isNativeApp()}
        onClose={() => setFramePreview(null)}
        openInCanvas={() => router.history.push(framePath(workspaceId, framePreview.pageId, framePreview.frameId))}
        openInNewTab={() => window.open(framePath(workspaceId, framePreview.pageId, framePreview.frameId), '_blank', 'noopener')}
        copyLink={() => {
          const link = serverOrigin() + framePath(workspaceId, framePreview.pageId, framePreview.frameId);
          navigator.clipboard.writeText(link).then(
            () => showNotice('Link copied'),
            () => showNotice('Could not copy the link'),
          );
        }}
        board={(doc, frameId) => (
          <CanvasBoard
            doc={doc}
            pageKey={workspaceId + ':' + pageId}
            cameraKey={null}
            pageTitle={framePreview.title}
            userId={userId}
            readOnly={reason !== null || isInTrash(indexDoc, pageId)}
            callbacks={callbacks}
            imagesOnly={imagesOnly}
            desktop={isNativeApp()}
            focus={{ elementId: frameId, padding: PREVIEW_PADDING, maxZoom: PREVIEW_MAX_ZOOM }}
          />
        )}
      />
    )}
    <PageRow hostReadOnly={reason !== null} />
    <PageView
      key={pageId}
      manager={manager}
      pageId={pageId}
      callbacks={callbacks} readOnly={reason !== null}
      presence={presence}
      titleActions={
        <div className="flex items-center gap-2">
          <ModeSwitch mode={mode} onMode={showMode} shortcut={keyCaps('page-canvas')} hint={canvasHint.hint} onHintSeen={canvasHint.hintSeen} />
          {/* A page in the trash keeps only its mode: the banner holds what can be done with it. */}
          {!pageTrashed && sealedPage && <EncryptedBadge />}
          {!pageTrashed && <LocalGraphToggle />}
          {!pageTrashed && <PageActions pageId={pageId} actions={actions} shownMode={mode} showMode={showMode} />}
        </div>
      }
      mode={mode}
      rowProperties={rowDb ? <RowPageProperties dbId={rowDb} rowId={pageId} trashed={pageTrashed} /> : undefined}
      bodyTop={rowDb ? (doc) => <RowTemplateBar dbId={rowDb} rowId={pageId} trashed={pageTrashed} doc={doc} /> : undefined}
      canvas={(doc, page) => (
        <CanvasBoard
          key={doc.guid}
          doc={doc}
          pageKey={workspaceId + ':' + pageId}
          cameraKey={cameraStorageKey(workspaceId, pageId)}
          pageTitle={page.title}
          userId={userId}
          readOnly={page.readOnly}
          presence={presence ?? undefined}
          callbacks={callbacks}
          imagesOnly={imagesOnly}
          desktop={isNativeApp()}
          focusHash={hash}
        />
      )}
      header={header}
      scrollMemory={{ key: pinScrollKey(workspaceId, pageId), pinned: () => listPins(userDoc).includes(pageId) }}
      onNavigate={(path) => router.history.push(path)}
      footer={<BacklinksPanel key={pageId} store={ctx.store} handle={ctx} workspaceId={workspaceId} pageId={pageId} index={indexDoc} onNavigate={(path) => router.history.push(path)} openPage={(id) => manager.openPage(id)} readOnly={reason !== null} />}
      trashBanner={<TrashBanner pageId={pageId} actions={actions} readOnly={reason} onServer={info.server === true} onDeleted={() => router.history.push('/w/' + encodeURIComponent(workspaceId))} />}
      reviewBanner={<ReviewBanner index={indexDoc} userDoc={userDoc} pageId={pageId} readOnly={reason} syncedWorkspaceId={syncEnabled ? workspaceId : undefined} />}
    />
    </div>
    </div>
    </PageAddressGate>
  );
}
