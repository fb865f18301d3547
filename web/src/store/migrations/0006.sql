-- The link index (ts-2026-11-30-3): which pages, databases and journal days each page links to. Filled by the search
-- indexer in the same transaction as the page's search rows; never mirrored. Targets are not checked to exist, so a link
-- to a page that has not synced yet shows up the moment the page arrives.
CREATE TABLE page_link (
  workspace_id TEXT NOT NULL,
  source_id    TEXT NOT NULL,   -- page whose content holds the link
  ord          INTEGER NOT NULL,-- position in the source, 0-based (document order, then canvas order)
  target_id    TEXT NOT NULL,   -- page, database or journal node id (not checked to exist)
  kind         INTEGER NOT NULL,-- 1 mention, 2 page link block, 3 frame card, 4 url, 5 inline database, 6 date (journal)
  block_id     TEXT,            -- source block id, or a canvas: key (canvasHitKey), or NULL
  context      TEXT NOT NULL DEFAULT '', -- the block's text around the link, <= 240 chars
  PRIMARY KEY (workspace_id, source_id, ord)
) WITHOUT ROWID;
CREATE INDEX page_link_target ON page_link (workspace_id, target_id);
