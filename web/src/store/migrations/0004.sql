-- A page id is only unique inside its workspace: restoring a backup as a copy keeps page ids. Key the per-page
-- search state by (workspace, page), and index lookups by workspace too.
CREATE TABLE search_state_new (
  page_id TEXT NOT NULL,
  workspace_id TEXT NOT NULL,
  indexed_seq INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  archived INTEGER NOT NULL DEFAULT 0,
  trashed INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0,
  row_min INTEGER NOT NULL DEFAULT 0,
  row_max INTEGER NOT NULL DEFAULT -1,
  PRIMARY KEY (workspace_id, page_id)
);
INSERT INTO search_state_new
  SELECT page_id, workspace_id, indexed_seq, title, archived, trashed, updated_at, row_min, row_max FROM search_state;
DROP TABLE search_state;
ALTER TABLE search_state_new RENAME TO search_state;
