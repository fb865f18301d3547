-- Writes already done, by request key (the store client's call id): a write resent to the next owner tab after the
-- old owner committed it and closed before replying is answered from here instead of running twice. Each row is
-- written in the same transaction as its write, with the reply as JSON (NULL for none), and dropped after minutes.
-- Local only: never mirrored, never restored.
CREATE TABLE request_key (
  key        TEXT PRIMARY KEY,
  reply      TEXT,
  created_at INTEGER NOT NULL
) WITHOUT ROWID;
