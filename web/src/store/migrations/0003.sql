-- Per-page search metadata, so queries can join, rank and filter without touching the index doc.
-- row_min/row_max: the page's rows in search_fts are contiguous (the title row first), so they are replaced by rowid range.
ALTER TABLE search_state ADD COLUMN title TEXT NOT NULL DEFAULT '';
ALTER TABLE search_state ADD COLUMN archived INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN trashed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN row_min INTEGER NOT NULL DEFAULT 0;
ALTER TABLE search_state ADD COLUMN row_max INTEGER NOT NULL DEFAULT -1;
CREATE INDEX search_state_workspace ON search_state (workspace_id);
