// A document store with the search indexer over a fresh in-memory database, and writers for a workspace's index
// document and pages that append their updates the way the document manager does.
import * as Y from 'yjs';
import type { DbHandle } from '../../worker/db-handle';
import { DocStore } from '../../worker/doc-store';
import type { IndexerSource } from '../../worker/indexer';
import { runMigrations } from '../../worker/migrations';
import { openMemoryDatabase } from '../../worker/sqlite';
import { indexDocName, pageDocName } from '../../../model/doc-name';
import { SearchIndexer, type IndexerSettings } from '../search-indexer';
import { writeBlocks, type BlockSpec } from './page-fixture';

export interface IndexEnvOptions {
  db?: DbHandle;
  settings?: Partial<IndexerSettings>;
  /** Lets a test watch or break what the indexer reads. */
  wrapSource?(source: IndexerSource): IndexerSource;
  /** Lets a test watch or break the statements the indexer runs. */
  wrapIndexDb?(db: DbHandle): DbHandle;
  clock?: () => number;
}

export async function openIndexEnv(options: IndexEnvOptions = {}) {
  const db = options.db ?? (await openMemoryDatabase()).handle;
  runMigrations(db);
  const linkNotices: [string, number][] = [];
  let indexer!: SearchIndexer;
  const store = new DocStore(
    db,
    options.clock ?? (() => Date.now()),
    {
      indexer: (source) => {
        const watched = options.wrapSource ? options.wrapSource(source) : source;
        indexer = new SearchIndexer(watched, options.settings);
        return indexer;
      },
      onLinksChanged: (workspaceId, seq) => linkNotices.push([workspaceId, seq]),
    },
    options.wrapIndexDb ? options.wrapIndexDb(db) : db,
  );
  return { db, store, indexer, linkNotices, workspace: (id: string) => new WorkspaceWriter(store, id) };
}

export type NodeFields = Record<string, unknown>;

/** Writes one workspace's tree and pages; every change is one appended update, as the editor's are. */
export class WorkspaceWriter {
  readonly index = new Y.Doc();
  private readonly pages = new Map<string, Y.Doc>();

  constructor(
    private readonly store: DocStore,
    readonly id: string,
  ) {
    this.index.on('update', (update: Uint8Array) => store.appendUpdates(indexDocName(id), [update]));
  }

  private get nodes(): Y.Map<Y.Map<unknown>> {
    return this.index.getMap('nodes');
  }

  /** Adds a node (a page unless `kind` says otherwise). */
  add(id: string, fields: NodeFields = {}): this {
    this.index.transact(() => {
      const node = new Y.Map<unknown>();
      this.nodes.set(id, node);
      for (const [key, value] of Object.entries({ title: id, updatedAt: 1, ...fields })) {
        if (value !== undefined) node.set(key, value);
      }
    });
    return this;
  }

  /** Sets fields of a node; undefined removes a field. */
  set(id: string, fields: NodeFields): this {
    this.index.transact(() => {
      const node = this.nodes.get(id)!;
      for (const [key, value] of Object.entries(fields)) {
        if (value === undefined) node.delete(key);
        else node.set(key, value);
      }
    });
    return this;
  }

  remove(id: string): this {
    this.nodes.delete(id);
    return this;
  }

  settings(fields: NodeFields): this {
    const settings = this.index.getMap('settings');
    this.index.transact(() => {
      for (const [key, value] of Object.entries(fields)) {
        if (value === undefined) settings.delete(key);
        else settings.set(key, value);
      }
    });
    return this;
  }

  pageDoc(pageId: string): Y.Doc {
    let doc = this.pages.get(pageId);
    if (!doc) {
      doc = new Y.Doc();
      const name = pageDocName(this.id, pageId);
      doc.on('update', (update: Uint8Array) => this.store.appendUpdates(name, [update]));
      this.pages.set(pageId, doc);
    }
    return doc;
  }

  /** Replaces the page's content with these blocks, in one update. */
  write(pageId: string, ...blocks: BlockSpec[]): this {
    const doc = this.pageDoc(pageId);
    doc.transact(() => {
      const fragment = doc.getXmlFragment('content');
      fragment.delete(0, fragment.length);
      writeBlocks(doc, blocks);
    });
    return this;
  }

  /** Appends text to the first text of the page, as a keystroke would. */
  type(pageId: string, text: string): this {
    const doc = this.pageDoc(pageId);
    const first = (parent: unknown) => (parent instanceof Y.XmlElement ? parent.get(0) : undefined);
    // blockGroup > blockContainer > block > text
    const target = first(first(first(doc.getXmlFragment('content').get(0))));
    if (!(target instanceof Y.XmlText)) throw new Error(`page ${pageId} has no text to type into`);
    target.insert(target.length, text);
    return this;
  }

  forgetPage(pageId: string): void {
    this.pages.get(pageId)?.destroy();
    this.pages.delete(pageId);
  }
}

/** The index tables of a workspace in a form two databases can be compared by (rowids and times left out). */
export function indexContents(db: DbHandle, workspaceId: string) {
  const states = db.rows(
    'SELECT page_id, indexed_seq, title, archived, trashed, row_min, row_max FROM search_state WHERE workspace_id = ? ORDER BY page_id',
    [workspaceId],
  );
  const pages = states
    .filter((row) => Number(row[4]) === 0)
    .map(([pageId, indexedSeq, title, archived, , rowMin, rowMax]) => ({
      pageId,
      indexedSeq,
      title,
      archived,
      rows: db.rows(
        'SELECT title, body, block_id FROM search_fts WHERE rowid BETWEEN ? AND ? AND page_id = ? ORDER BY rowid',
        [rowMin, rowMax, pageId],
      ),
    }));
  const links = db.rows(
    'SELECT source_id, ord, target_id, kind, block_id, context FROM page_link WHERE workspace_id = ? ORDER BY source_id, ord',
    [workspaceId],
  );
  const ftsRows = Number(db.rows('SELECT count(*) FROM search_fts WHERE workspace_id = ?', [workspaceId])[0][0]);
  return { pages, links, ftsRows };
}
