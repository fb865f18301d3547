-- Database rows are searchable like pages: one search_state entry per row, keyed by (workspace, rowId), with the id of
-- the database it belongs to. NULL for tree pages. The index finds a database's rows (to drop them when the database is
-- trashed or deleted) and tells a row's page doc apart from a tree page.
ALTER TABLE search_state ADD COLUMN database_id TEXT;
CREATE INDEX search_state_database ON search_state (workspace_id, database_id) WHERE database_id IS NOT NULL;
