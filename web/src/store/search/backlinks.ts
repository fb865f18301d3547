// The pages that link to a node, newest source first; links from trashed pages are left out.
import type { Backlink } from '../protocol';
import type { DbHandle } from '../worker/db-handle';
import { clampLimit } from './query-limit';

const BACKLINKS_SQL = `SELECT l.source_id, l.block_id, l.kind, l.context
         FROM page_link l
         JOIN search_state s ON s.workspace_id = l.workspace_id AND s.page_id = l.source_id
        WHERE l.workspace_id = ?1 AND l.target_id = ?2 AND s.trashed = 0
        ORDER BY s.updated_at DESC, l.source_id, l.ord
        LIMIT ?3`;

export function backlinks(
  db: DbHandle,
  workspaceId: string,
  targetId: string,
  options: { limit?: number } = {},
): Backlink[] {
  const limit = clampLimit(options.limit, 200, 1000);
  return db.rows(BACKLINKS_SQL, [workspaceId, targetId, limit]).map(([sourceId, blockId, kind, context]) => ({
    sourceId: String(sourceId),
    blockId: blockId === null ? null : String(blockId),
    kind: Number(kind),
    context: String(context),
  }));
}
