// Writes index rows directly, for query tests: a page is its title, flags and blocks, and its links.
import type { DbHandle } from '../../worker/db-handle';
import { IndexTables } from '../index-tables';
import type { LinkKind } from '../link-kind';

export interface PageRows {
  id: string;
  title?: string;
  archived?: boolean;
  trashed?: boolean;
  updatedAt?: number;
  /** [blockId, text] pairs. */
  blocks?: [string | null, string][];
  /** [target, kind, blockId, context]. */
  links?: [string, LinkKind, string | null, string?][];
}

export function writePageRows(db: DbHandle, workspaceId: string, ...pages: PageRows[]): void {
  const tables = new IndexTables(db);
  for (const page of pages) {
    const title = page.title ?? page.id;
    const rowMin = tables.insertTitleRow(workspaceId, page.id, title);
    const blocks = (page.blocks ?? []).map(([blockId, text]) => ({ blockId, text }));
    const rowMax = tables.insertBlockRows(workspaceId, page.id, blocks, rowMin);
    tables.insertLinks(
      workspaceId,
      page.id,
      (page.links ?? []).map(([target, kind, blockId, context]) => ({ target, kind, blockId, context: context ?? '' })),
    );
    tables.upsertState({
      workspaceId,
      pageId: page.id,
      indexedSeq: 1,
      title,
      archived: page.archived ?? false,
      updatedAt: page.updatedAt ?? 0,
      rowMin,
      rowMax,
    });
    if (page.trashed) db.run('UPDATE search_state SET trashed = 1 WHERE workspace_id = ? AND page_id = ?', [workspaceId, page.id]);
  }
}
