CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);

CREATE TABLE doc_snapshot (
  name TEXT PRIMARY KEY,
  state BLOB NOT NULL,
  seq INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);

CREATE TABLE doc_update (
  name TEXT NOT NULL,
  seq INTEGER NOT NULL,
  data BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (name, seq)
);

CREATE VIRTUAL TABLE search_fts USING fts5(
  title, body, page_id UNINDEXED, block_id UNINDEXED, workspace_id UNINDEXED,
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'
);

CREATE TABLE search_state (
  page_id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL,
  indexed_seq INTEGER NOT NULL
);
