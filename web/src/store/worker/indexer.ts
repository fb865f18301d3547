// What the document store asks of the search indexer. The indexer itself lives in ../search; until a store is built
// with one, a quiet stand-in answers every query with nothing.

import type { Backlink, LinkEdge, QueryLimit, SearchHit, SearchOptions, UnlinkedMention } from '../protocol';
import type { DbHandle } from './db-handle';

/** What one append told the indexer: the document's sequence number before and after, and the appended updates. */
export interface AppendNotice {
  seqBefore: number;
  seqAfter: number;
  updates: Uint8Array[];
}

export interface StoredUpdates {
  snapSeq: number;
  updates: { seq: number; data: Uint8Array }[];
}

/** The store's read functions the indexer is built over. */
export interface IndexerSource {
  /** The handle the indexer writes through: the plain database, never mirrored. */
  db: DbHandle;
  clock: () => number;
  loadDoc(name: string): Uint8Array | null;
  /** The snapshot (when any) and then each update, with their seqs; null when the document has neither. */
  readDocParts(name: string): { seq: number; data: Uint8Array }[] | null;
  readUpdatesAfter(name: string, afterSeq: number): StoredUpdates;
  onLinksChanged(workspaceId: string, seq: number): void;
}

export interface DocIndexer {
  notify(name: string, notice: AppendNotice): void;
  docDeleted(name: string): void;
  workspaceRestored(workspaceId: string): void;
  start(): Promise<void>;
  flush(): Promise<void>;
  readonly pending: boolean;
  linksSeq(workspaceId: string): number;
  hasCachedIndex(workspaceId: string): boolean;
  dispose(): void;
  search(workspaceId: string, query: string, options?: SearchOptions): SearchHit[] | Promise<SearchHit[]>;
  backlinks(workspaceId: string, targetId: string, options?: QueryLimit): Backlink[] | Promise<Backlink[]>;
  unlinkedMentions(
    workspaceId: string,
    pageId: string,
    options?: QueryLimit,
  ): UnlinkedMention[] | Promise<UnlinkedMention[]>;
  linkGraph(workspaceId: string): { edges: LinkEdge[]; seq: number } | Promise<{ edges: LinkEdge[]; seq: number }>;
}

export type IndexerFactory = (source: IndexerSource) => DocIndexer;

/** Stands in while no indexer is plugged in: takes every notice, finds nothing. */
export function createQuietIndexer(): DocIndexer {
  return {
    notify() {},
    docDeleted() {},
    workspaceRestored() {},
    start: async () => {},
    flush: async () => {},
    pending: false,
    linksSeq: () => 0,
    hasCachedIndex: () => false,
    dispose() {},
    search: () => [],
    backlinks: () => [],
    unlinkedMentions: () => [],
    linkGraph: () => ({ edges: [], seq: 0 }),
  };
}
