// Keeps search_fts, search_state and page_link in step with the stored documents. It lives in the data worker, hears
// of every append from the document store, reads the workspace's index document for titles, trash and archive, and
// re-reads changed pages. It writes through the plain database handle only: these tables are never mirrored.
//
// Pitfalls:
// 1. Documents are read from their stored parts and merged here, never through the store's loadDoc: that load may
//    compact, and a BEGIN IMMEDIATE inside the indexer's own transaction would fail and roll the index back.
// 2. A page that cannot be read keeps its old rows and state; it is retried by the next notice or the next start.
// 3. Every wait (a chunk boundary, an 8 ms slice) can see a newer notice, a deletion or a restore; the work in hand
//    then stops and the newer work redoes it.
import * as Y from 'yjs';
import { indexDocName, pageDocName, parseDocName } from '../../model/doc-name';
import { SEARCH_VERSION_KEY, searchSyncKey as syncKey } from '../../model/names/meta-keys';
import type { Backlink, LinkEdge, QueryLimit, SearchHit, SearchOptions, UnlinkedMention } from '../protocol';
import type { DbHandle } from '../worker/db-handle';
import { mergeStored } from '../worker/doc-store';
import type { AppendNotice, DocIndexer, IndexerSource } from '../worker/indexer';
import { backlinks } from './backlinks';
import { readOnlyDoc, tryExtractPage, type ExtractedPage } from './extract-page';
import { IndexTables, type StateRow } from './index-tables';
import { linkEdges } from './link-graph';
import { allPageInfos, archiveFolderId, descendantsOf, nodesOf, pageInfoOf, type PageInfo } from './page-info';
import { search, searchCancellable } from './search';
import { SearchLanes } from './search-lanes';
import { SerialTaskQueue } from './task-queue';
import { unlinkedMentions } from './unlinked-mentions';
import { yieldToEventLoop } from './yield-to-loop';

export const SEARCH_RULES_VERSION = 7;

export interface IndexerSettings {
  pageDelayMs: number;
  indexDelayMs: number;
  indexIdleMs: number;
  chunkRows: number;
  sliceMs: number;
  maxBufferedNotices: number;
  maxBufferedBytes: number;
}

export const DEFAULT_INDEXER_SETTINGS: IndexerSettings = {
  pageDelayMs: 1500,
  indexDelayMs: 250,
  indexIdleMs: 30000,
  chunkRows: 500,
  sliceMs: 8,
  maxBufferedNotices: 200,
  maxBufferedBytes: 2097152,
};

type ReconcileMode = 'sync' | 'catchup' | 'force';

interface CachedIndex {
  doc: Y.Doc;
  seq: number;
  archiveId: string | null;
  infos: Map<string, PageInfo>;
  idleTimer: ReturnType<typeof setTimeout> | null;
}

interface BufferedNotices {
  list: AppendNotice[];
  bytes: number;
}

/** A page read and extracted, ready to be written in one go or in chunks. */
interface PreparedPage {
  workspaceId: string;
  pageId: string;
  info: PageInfo;
  seq: number;
  updatedAt: number;
  extracted: ExtractedPage;
  generation: number;
  /** The state row found when the page was read; its rows are the ones to replace. */
  old: StateRow | undefined;
}

interface PassResult {
  pages: string[];
  seq: number;
}

type PrepareOutcome = PreparedPage | 'current' | 'unreadable' | 'none';

function pageKey(workspaceId: string, pageId: string): string {
  return `${workspaceId}:${pageId}`;
}

export class SearchIndexer implements DocIndexer {
  private readonly db: DbHandle;
  private readonly lanes = new SearchLanes();
  private readonly tables: IndexTables;
  private readonly settings: IndexerSettings;
  private readonly queue = new SerialTaskQueue();
  private readonly pageTimers = new Map<string, { timer: ReturnType<typeof setTimeout>; fire: () => void }>();
  private readonly indexTimers = new Map<string, { timer: ReturnType<typeof setTimeout>; fire: () => void }>();
  private readonly pageGeneration = new Map<string, number>();
  private readonly restoreGeneration = new Map<string, number>();
  private readonly indexCache = new Map<string, CachedIndex>();
  private readonly indexNotices = new Map<string, BufferedNotices>();
  private readonly linkSeq = new Map<string, number>();
  private readonly hadStateAtBuild: boolean;
  private startRun: Promise<void> | null = null;
  private disposed = false;
  private txDepth = 0;
  private linksChangedInTx = new Set<string>();

  constructor(
    private readonly source: IndexerSource,
    settings: Partial<IndexerSettings> = {},
  ) {
    this.db = source.db;
    this.tables = new IndexTables(source.db);
    this.settings = { ...DEFAULT_INDEXER_SETTINGS, ...settings };
    this.hadStateAtBuild = this.tables.hasAnyState();
  }

  // ---- what the store calls

  notify(name: string, notice: AppendNotice): void {
    if (this.disposed) return;
    let parsed;
    try {
      parsed = parseDocName(name);
    } catch {
      return;
    }
    if (parsed.kind === 'page') {
      const key = pageKey(parsed.workspaceId, parsed.id);
      this.raiseGeneration(key);
      const { workspaceId, id } = parsed;
      this.restartTimer(this.pageTimers, key, this.settings.pageDelayMs, () =>
        this.queue.push(() => this.indexPageFromNotice(workspaceId, id)),
      );
    } else if (parsed.kind === 'index') {
      this.bufferIndexNotice(parsed.workspaceId, notice);
      this.scheduleIndexPass(parsed.workspaceId);
    }
  }

  docDeleted(name: string): void {
    if (this.disposed) return;
    let parsed;
    try {
      parsed = parseDocName(name);
    } catch {
      return;
    }
    if (parsed.kind === 'index') {
      this.cancelTimer(this.indexTimers, parsed.workspaceId);
      this.dropCache(parsed.workspaceId);
      this.tables.deleteMeta(syncKey(parsed.workspaceId));
    } else if (parsed.kind === 'page') {
      const { workspaceId, id } = parsed;
      const key = pageKey(workspaceId, id);
      this.cancelTimer(this.pageTimers, key);
      this.raiseGeneration(key);
      void this.queue.push(() =>
        this.transaction(() => {
          const row = this.tables.state(workspaceId, id);
          if (row) this.tables.removeRows(id, row);
          this.removeLinks(workspaceId, id);
          this.tables.deleteState(workspaceId, id);
        }),
      );
    }
  }

  workspaceRestored(workspaceId: string): void {
    if (this.disposed) return;
    this.dropCache(workspaceId);
    this.restoreGeneration.set(workspaceId, (this.restoreGeneration.get(workspaceId) ?? 0) + 1);
    this.tables.deleteMeta(syncKey(workspaceId));
    this.announceLinks([workspaceId]);
    for (const key of [...this.pageTimers.keys()]) {
      if (key.startsWith(workspaceId + ':')) this.cancelTimer(this.pageTimers, key);
    }
    this.scheduleIndexPass(workspaceId);
  }

  start(): Promise<void> {
    this.startRun ??= this.queue.push(() => this.runStart());
    return this.startRun;
  }

  async flush(): Promise<void> {
    for (;;) {
      for (const { fire } of [...this.pageTimers.values(), ...this.indexTimers.values()]) fire();
      await this.queue.idle();
      // A task may have set a timer again (a restore, an idle check); settle that too.
      if (this.pageTimers.size === 0 && this.indexTimers.size === 0 && this.queue.size === 0) return;
    }
  }

  get pending(): boolean {
    return this.queue.size > 0 || this.pageTimers.size > 0 || this.indexTimers.size > 0;
  }

  linksSeq(workspaceId: string): number {
    return this.linkSeq.get(workspaceId) ?? 0;
  }

  hasCachedIndex(workspaceId: string): boolean {
    return this.indexCache.has(workspaceId);
  }

  dispose(): void {
    this.disposed = true;
    for (const { timer } of this.pageTimers.values()) clearTimeout(timer);
    for (const { timer } of this.indexTimers.values()) clearTimeout(timer);
    this.pageTimers.clear();
    this.indexTimers.clear();
    for (const workspaceId of [...this.indexCache.keys()]) this.dropCache(workspaceId);
  }

  // ---- queries

  /** Answers at once without a lane; a search in a lane waits a turn and may be cancelled by a newer one. */
  search(workspaceId: string, query: string, options?: QueryLimit): SearchHit[];
  search(workspaceId: string, query: string, options?: SearchOptions): SearchHit[] | Promise<SearchHit[]>;
  search(workspaceId: string, query: string, options?: SearchOptions): SearchHit[] | Promise<SearchHit[]> {
    if (typeof options?.lane !== 'string') return search(this.db, workspaceId, query, options);
    const db = this.db;
    return this.lanes.run(options.lane, (signal) =>
      db.readCancellable
        ? searchCancellable((sql, values, stop) => db.readCancellable!(sql, values, stop), signal, workspaceId, query, options)
        : search(db, workspaceId, query, options),
    );
  }

  backlinks(workspaceId: string, targetId: string, options?: { limit?: number }): Backlink[] {
    return backlinks(this.db, workspaceId, targetId, options);
  }

  unlinkedMentions(workspaceId: string, pageId: string, options?: { limit?: number }): UnlinkedMention[] {
    return unlinkedMentions(this.db, workspaceId, pageId, options);
  }

  linkGraph(workspaceId: string): { edges: LinkEdge[]; seq: number } {
    return { edges: linkEdges(this.db, workspaceId), seq: this.linksSeq(workspaceId) };
  }

  // ---- timers and notices

  private restartTimer(
    timers: Map<string, { timer: ReturnType<typeof setTimeout>; fire: () => void }>,
    key: string,
    delay: number,
    work: () => void,
  ): void {
    this.cancelTimer(timers, key);
    const fire = () => {
      const entry = timers.get(key);
      if (!entry || entry.fire !== fire) return;
      clearTimeout(entry.timer);
      timers.delete(key);
      work();
    };
    timers.set(key, { timer: setTimeout(fire, delay), fire });
  }

  private cancelTimer(timers: Map<string, { timer: ReturnType<typeof setTimeout> }>, key: string): void {
    const entry = timers.get(key);
    if (!entry) return;
    clearTimeout(entry.timer);
    timers.delete(key);
  }

  private scheduleIndexPass(workspaceId: string): void {
    this.restartTimer(this.indexTimers, workspaceId, this.settings.indexDelayMs, () =>
      this.queue.push(() => this.indexDocumentPass(workspaceId)),
    );
  }

  private bufferIndexNotice(workspaceId: string, notice: AppendNotice): void {
    if (!this.indexCache.has(workspaceId)) return;
    let buffered = this.indexNotices.get(workspaceId);
    if (!buffered) this.indexNotices.set(workspaceId, (buffered = { list: [], bytes: 0 }));
    const bytes = notice.updates.reduce((sum, update) => sum + update.byteLength, 0);
    if (
      buffered.list.length + 1 > this.settings.maxBufferedNotices ||
      buffered.bytes + bytes > this.settings.maxBufferedBytes
    ) {
      // Too much to replay: forget the list; the pass reads the updates from the store or reloads.
      buffered.list = [];
      buffered.bytes = 0;
      return;
    }
    buffered.list.push(notice);
    buffered.bytes += bytes;
  }

  private raiseGeneration(key: string): void {
    this.pageGeneration.set(key, (this.pageGeneration.get(key) ?? 0) + 1);
  }

  private generationOf(key: string): number {
    return this.pageGeneration.get(key) ?? 0;
  }

  private restoreGenerationOf(workspaceId: string): number {
    return this.restoreGeneration.get(workspaceId) ?? 0;
  }

  // ---- transactions and link notices

  /** BEGIN IMMEDIATE … COMMIT on the index handle; a call inside another joins it. */
  private transaction<T>(body: () => T): T {
    if (this.txDepth > 0) {
      this.txDepth += 1;
      try {
        return body();
      } finally {
        this.txDepth -= 1;
      }
    }
    this.db.run('BEGIN IMMEDIATE');
    this.txDepth = 1;
    this.linksChangedInTx = new Set();
    let result: T;
    try {
      result = body();
      this.db.run('COMMIT');
    } catch (error) {
      this.txDepth = 0;
      this.linksChangedInTx = new Set();
      try {
        this.db.run('ROLLBACK');
      } catch {
        // the body's failure is the one worth reporting
      }
      throw error;
    }
    this.txDepth = 0;
    const changed = this.linksChangedInTx;
    this.linksChangedInTx = new Set();
    this.announceLinks(changed);
    return result;
  }

  private markLinksChanged(workspaceId: string): void {
    if (this.txDepth > 0) this.linksChangedInTx.add(workspaceId);
    else this.announceLinks([workspaceId]);
  }

  private announceLinks(workspaceIds: Iterable<string>): void {
    for (const workspaceId of workspaceIds) {
      const seq = this.linksSeq(workspaceId) + 1;
      this.linkSeq.set(workspaceId, seq);
      try {
        this.source.onLinksChanged(workspaceId, seq);
      } catch {
        // a listener's failure must not undo a committed index
      }
    }
  }

  private removeLinks(workspaceId: string, pageId: string): void {
    if (this.tables.removeLinks(workspaceId, pageId)) this.markLinksChanged(workspaceId);
  }

  private removePage(workspaceId: string, pageId: string, row: StateRow): void {
    this.tables.removeRows(pageId, row);
    this.removeLinks(workspaceId, pageId);
  }

  // ---- the index document

  private dropCache(workspaceId: string): void {
    const cached = this.indexCache.get(workspaceId);
    if (cached) {
      if (cached.idleTimer) clearTimeout(cached.idleTimer);
      cached.doc.destroy();
    }
    this.indexCache.delete(workspaceId);
    this.indexNotices.delete(workspaceId);
  }

  /** Marks the cached copy as used: it stays for the idle time after the last use, longer while work waits. */
  private touchCache(workspaceId: string): void {
    const cached = this.indexCache.get(workspaceId);
    if (!cached || this.disposed) return;
    if (cached.idleTimer) clearTimeout(cached.idleTimer);
    const check = () => {
      if (this.indexCache.get(workspaceId) !== cached) return;
      if (this.queue.size > 0 || this.indexTimers.has(workspaceId)) {
        cached.idleTimer = setTimeout(check, this.settings.indexIdleMs);
        return;
      }
      this.dropCache(workspaceId);
    };
    cached.idleTimer = setTimeout(check, this.settings.indexIdleMs);
  }

  /** Reads the index document afresh and caches it; null when the workspace has none. */
  private loadIndex(workspaceId: string): CachedIndex | null {
    this.dropCache(workspaceId);
    const parts = this.source.readDocParts(indexDocName(workspaceId));
    if (!parts || parts.length === 0) return null;
    let doc = readOnlyDoc();
    let seq = parts[parts.length - 1].seq;
    try {
      doc.transact(() => {
        for (const part of parts) Y.applyUpdate(doc, part.data);
      });
    } catch {
      doc.destroy();
      doc = readOnlyDoc();
      try {
        const merged = this.mergeParts(indexDocName(workspaceId), parts);
        if (merged) Y.applyUpdate(doc, merged);
      } catch {
        doc.destroy();
        return null;
      }
      seq = this.tables.docSeq(indexDocName(workspaceId));
    }
    const cached: CachedIndex = { doc, seq, archiveId: archiveFolderId(doc), infos: allPageInfos(doc), idleTimer: null };
    this.indexCache.set(workspaceId, cached);
    this.indexNotices.set(workspaceId, { list: [], bytes: 0 });
    this.touchCache(workspaceId);
    return cached;
  }

  /** The updates that bring the cached copy from its seq to the target, or null when only a reload will do. */
  private updatesSince(workspaceId: string, cached: CachedIndex, target: number): Uint8Array[] | null {
    const buffered = this.indexNotices.get(workspaceId)?.list ?? [];
    const fromNotices: Uint8Array[] = [];
    let at = cached.seq;
    for (const notice of buffered) {
      if (notice.seqAfter <= at) continue;
      if (notice.seqBefore !== at) {
        if (fromNotices.length > 0) return null;
        break;
      }
      fromNotices.push(...notice.updates);
      at = notice.seqAfter;
    }
    if (fromNotices.length > 0) return at === target ? fromNotices : null;
    const stored = this.source.readUpdatesAfter(indexDocName(workspaceId), cached.seq);
    if (stored.snapSeq > cached.seq || stored.updates.length === 0) return null;
    if (stored.updates[stored.updates.length - 1].seq !== target) return null;
    return stored.updates.map((update) => update.data);
  }

  /** Moves the cached copy forward; null when it had to be given up (the caller then reloads). */
  private incrementalPass(workspaceId: string, cached: CachedIndex): PassResult | null {
    const target = this.tables.docSeq(indexDocName(workspaceId));
    if (target < cached.seq) return null;
    if (target === cached.seq) return { pages: [], seq: target };
    const updates = this.updatesSince(workspaceId, cached, target);
    if (!updates) return null;
    const touched = new Set<string>();
    const moved = new Set<string>();
    const nodes = nodesOf(cached.doc);
    const observe = (events: Y.YEvent<Y.AbstractType<unknown>>[]) => {
      for (const event of events) {
        if (event.target === nodes) {
          for (const id of (event as Y.YMapEvent<unknown>).keysChanged) {
            touched.add(id);
            moved.add(id);
          }
        } else if (typeof event.path[0] === 'string') {
          const id = event.path[0];
          touched.add(id);
          const keys = event.path.length === 1 ? (event as Y.YMapEvent<unknown>).keysChanged : new Set<string>();
          if (keys.has('parentId') || keys.has('trashedAt') || keys.has('kind')) moved.add(id);
        }
      }
    };
    nodes.observeDeep(observe);
    try {
      for (const update of updates) Y.applyUpdate(cached.doc, update);
    } catch {
      return null;
    } finally {
      nodes.unobserveDeep(observe);
    }
    cached.seq = target;
    this.indexNotices.set(workspaceId, { list: [], bytes: 0 });
    if (archiveFolderId(cached.doc) !== cached.archiveId) return this.fullReconcile(workspaceId, cached, 'sync');
    for (const id of descendantsOf(cached.doc, moved)) touched.add(id);
    const states = new Map<string, StateRow | undefined>();
    for (const id of touched) {
      const info = pageInfoOf(cached.doc, id, cached.archiveId);
      if (info) cached.infos.set(id, info);
      else cached.infos.delete(id);
      states.set(id, this.tables.state(workspaceId, id));
    }
    const pages: string[] = [];
    this.transaction(() => {
      for (const [id, row] of states) {
        if (this.reconcilePage(workspaceId, id, cached.infos.get(id), row, 'sync')) pages.push(id);
      }
    });
    return { pages, seq: target };
  }

  private fullReconcile(workspaceId: string, cached: CachedIndex, mode: ReconcileMode): PassResult {
    cached.archiveId = archiveFolderId(cached.doc);
    cached.infos = allPageInfos(cached.doc);
    const states = this.tables.statesOf(workspaceId);
    const pages: string[] = [];
    this.transaction(() => {
      for (const [id, info] of cached.infos) {
        if (this.reconcilePage(workspaceId, id, info, states.get(id), mode)) pages.push(id);
      }
      for (const [id, row] of states) {
        if (!cached.infos.has(id)) this.reconcilePage(workspaceId, id, undefined, row, mode);
      }
    });
    return { pages, seq: cached.seq };
  }

  /** Brings one page's rows in line with its tree info; true when the page needs to be (re)indexed. */
  private reconcilePage(
    workspaceId: string,
    pageId: string,
    info: PageInfo | undefined,
    row: StateRow | undefined,
    mode: ReconcileMode,
  ): boolean {
    if (!info) {
      this.removeLinks(workspaceId, pageId);
      if (row) {
        this.tables.removeRows(pageId, row);
        this.tables.deleteState(workspaceId, pageId);
      }
      return false;
    }
    if (info.trashed) {
      if (row && !row.trashed) {
        this.removePage(workspaceId, pageId, row);
        this.tables.markTrashed(workspaceId, pageId);
      }
      return false;
    }
    if (!row || row.trashed || mode === 'force') return true;
    if (info.title !== row.title) this.tables.setTitleRow(row.rowMin, info.title);
    if (info.title !== row.title || info.archived !== row.archived || row.updatedAt < info.updatedAt) {
      this.tables.updateStateInfo(workspaceId, pageId, info.title, info.archived, Math.max(row.updatedAt, info.updatedAt));
    }
    return false;
  }

  /** The index-document pass: bring the tree state up to date, index the pages it names, record how far it got. */
  private async indexDocumentPass(workspaceId: string): Promise<void> {
    if (this.disposed) return;
    const restore = this.restoreGenerationOf(workspaceId);
    const cached = this.indexCache.get(workspaceId);
    let result = cached ? this.incrementalPass(workspaceId, cached) : null;
    if (!result) {
      const loaded = this.loadIndex(workspaceId);
      if (!loaded) return;
      result = this.fullReconcile(workspaceId, loaded, 'sync');
    }
    this.touchCache(workspaceId);
    const complete = await this.batchPass(workspaceId, result.pages, false);
    if (complete && !this.disposed && this.restoreGenerationOf(workspaceId) === restore) {
      this.tables.setMeta(syncKey(workspaceId), { index: result.seq });
    }
  }

  // ---- pages

  /** The stored parts merged as the store merges them (a damaged snapshot is passed over), with no side effects. */
  private mergeParts(name: string, parts: { seq: number; data: Uint8Array }[] | null): Uint8Array | null {
    if (!parts || parts.length === 0) return null;
    const data = parts.map((part) => part.data);
    const merged = this.tables.hasSnapshot(name) ? mergeStored(data[0], data.slice(1)) : mergeStored(null, data);
    // Stored parts that merge to nothing are a damaged document, not an empty one.
    if (merged === null) throw new Error(`${name} cannot be read`);
    return merged;
  }


  private treeIsCurrent(workspaceId: string): boolean {
    const sync = this.tables.getMeta(syncKey(workspaceId)) as { index?: unknown } | undefined;
    return typeof sync?.index === 'number' && sync.index === this.tables.docSeq(indexDocName(workspaceId));
  }

  private infoOf(workspaceId: string, pageId: string): PageInfo | undefined {
    const cached = this.indexCache.get(workspaceId);
    if (cached) return cached.infos.get(pageId);
    const row = this.tables.state(workspaceId, pageId);
    return row && { title: row.title, trashed: row.trashed, archived: row.archived, updatedAt: row.updatedAt };
  }

  private async indexPageFromNotice(workspaceId: string, pageId: string): Promise<void> {
    if (this.disposed) return;
    if (!this.indexCache.has(workspaceId) && !this.treeIsCurrent(workspaceId)) {
      // The pass reconciles the tree and indexes this page with the others it finds.
      await this.indexDocumentPass(workspaceId);
    }
    this.touchCache(workspaceId);
    const prepared = this.preparePage(workspaceId, pageId, false);
    if (typeof prepared === 'string') return;
    await this.writeChunked(prepared);
  }

  /** Reads and extracts one page unless its rows are already current. */
  private preparePage(workspaceId: string, pageId: string, forced: boolean): PrepareOutcome {
    const info = this.infoOf(workspaceId, pageId);
    if (!info || info.trashed) return 'none';
    const name = pageDocName(workspaceId, pageId);
    const row = this.tables.state(workspaceId, pageId);
    const mayBeCurrent = !forced && row !== undefined && !row.trashed && row.title === info.title;
    if (mayBeCurrent && row.indexedSeq === this.tables.docSeq(name)) return 'current';
    const generation = this.generationOf(pageKey(workspaceId, pageId));
    let extracted: ExtractedPage | null;
    let seq = 0;
    try {
      const parts = this.source.readDocParts(name);
      // The parts come in seq order, so the last one's seq is the document's.
      seq = parts && parts.length > 0 ? parts[parts.length - 1].seq : 0;
      extracted = tryExtractPage(this.mergeParts(name, parts), {
        pageTitle: (id) => this.infoOf(workspaceId, id)?.title,
        links: { pageId, workspaceId, journalExists: (id) => this.infoOf(workspaceId, id) !== undefined },
      });
    } catch {
      extracted = null;
    }
    if (!extracted) return 'unreadable';
    const updatedAt = Math.max(info.updatedAt, this.source.clock());
    return { workspaceId, pageId, info, seq, updatedAt, extracted, generation, old: row };
  }

  /** The first (or only) transaction of a page: old rows out, title row, links, the first block rows, state. */
  private writeFirstChunk(page: PreparedPage): { rowMin: number; rowMax: number; written: number } {
    const { workspaceId, pageId, info, extracted, old } = page;
    if (old) this.tables.removeRows(pageId, old);
    const rowMin = this.tables.insertTitleRow(workspaceId, pageId, info.title);
    const hadLinks = this.tables.removeLinks(workspaceId, pageId);
    this.tables.insertLinks(workspaceId, pageId, extracted.links);
    if (hadLinks || extracted.links.length > 0) this.markLinksChanged(workspaceId);
    const written = Math.min(extracted.blocks.length, this.settings.chunkRows);
    const rowMax = this.tables.insertBlockRows(workspaceId, pageId, extracted.blocks.slice(0, written), rowMin);
    this.writeState(page, rowMin, rowMax, written);
    return { rowMin, rowMax, written };
  }

  private writeState(page: PreparedPage, rowMin: number, rowMax: number, written: number): void {
    this.tables.upsertState({
      workspaceId: page.workspaceId,
      pageId: page.pageId,
      indexedSeq: written >= page.extracted.blocks.length ? page.seq : -1,
      title: page.info.title,
      archived: page.info.archived,
      updatedAt: page.updatedAt,
      rowMin,
      rowMax,
    });
  }

  /** Writes a page 500 block rows per transaction, yielding between them; a newer notice or a restore stops it. */
  private async writeChunked(page: PreparedPage): Promise<void> {
    const key = pageKey(page.workspaceId, page.pageId);
    const restore = this.restoreGenerationOf(page.workspaceId);
    let { rowMin, rowMax, written } = this.transaction(() => this.writeFirstChunk(page));
    const blocks = page.extracted.blocks;
    while (written < blocks.length) {
      await yieldToEventLoop();
      if (
        this.disposed ||
        this.generationOf(key) !== page.generation ||
        this.restoreGenerationOf(page.workspaceId) !== restore
      ) {
        return;
      }
      const end = Math.min(blocks.length, written + this.settings.chunkRows);
      rowMax = this.transaction(() => {
        const last = this.tables.insertBlockRows(page.workspaceId, page.pageId, blocks.slice(written, end), rowMax);
        this.writeState(page, rowMin, last, end);
        return last;
      });
      written = end;
    }
  }

  /**
   * Indexes pages in 8 ms slices, each slice one transaction; a page with more block rows than one chunk is written
   * in chunks instead. False when some page could not be read or the pass was stopped.
   */
  private async batchPass(workspaceId: string, pageIds: string[], forced: boolean): Promise<boolean> {
    const restore = this.restoreGenerationOf(workspaceId);
    let complete = true;
    let next = 0;
    while (next < pageIds.length) {
      if (this.disposed || this.restoreGenerationOf(workspaceId) !== restore) return false;
      let refused: PreparedPage | null = null;
      const sliceStart = this.source.clock();
      this.transaction(() => {
        while (next < pageIds.length) {
          const prepared = this.preparePage(workspaceId, pageIds[next++], forced);
          if (prepared === 'unreadable') complete = false;
          if (typeof prepared === 'string') continue;
          if (prepared.extracted.blocks.length > this.settings.chunkRows) {
            refused = prepared;
            return;
          }
          this.writeFirstChunk(prepared);
          if (this.source.clock() - sliceStart >= this.settings.sliceMs) return;
        }
      });
      if (refused) await this.writeChunked(refused);
      await yieldToEventLoop();
    }
    return complete;
  }

  // ---- start

  private async runStart(): Promise<void> {
    const stored = this.tables.getMeta(SEARCH_VERSION_KEY);
    const missing = stored === undefined;
    const version = typeof stored === 'number' ? stored : Number(stored) || 0;
    const force = missing ? this.hadStateAtBuild : version !== SEARCH_RULES_VERSION;
    for (const workspaceId of this.tables.indexedWorkspaces()) {
      await yieldToEventLoop();
      if (this.disposed) return;
      const restore = this.restoreGenerationOf(workspaceId);
      if (!force && this.treeIsCurrent(workspaceId)) {
        await this.batchPass(workspaceId, this.tables.stalePages(workspaceId), false);
        continue;
      }
      const loaded = this.loadIndex(workspaceId);
      if (!loaded) continue;
      const result = this.fullReconcile(workspaceId, loaded, force ? 'force' : 'catchup');
      const pages = force ? result.pages : [...new Set([...result.pages, ...this.tables.stalePages(workspaceId)])];
      const complete = await this.batchPass(workspaceId, pages, force);
      if (complete && !this.disposed && this.restoreGenerationOf(workspaceId) === restore) {
        this.tables.setMeta(syncKey(workspaceId), { index: result.seq });
      }
    }
    if (this.disposed) return;
    if (force || missing) this.tables.setMeta(SEARCH_VERSION_KEY, SEARCH_RULES_VERSION);
  }
}

/** The factory the document store is built with. */
export function createSearchIndexer(source: IndexerSource): SearchIndexer {
  return new SearchIndexer(source);
}
