// The one door to SQL. Every statement of the store, the migrations and the indexer goes through a DbHandle, so the
// database behind it can be swapped: sqlite-wasm in this worker, or the native store over the host's scheme.

export type SqlValue = string | number | bigint | Uint8Array | null;
export type SqlRow = SqlValue[];

export interface DbHandle {
  /** Runs one statement, or a whole script when no values are given. */
  run(sql: string, values?: readonly SqlValue[]): void;
  /** Runs one statement and returns its rows as arrays, columns in select order. */
  rows(sql: string, values?: readonly SqlValue[]): SqlRow[];
  /**
   * A read that the signal stops, also while it runs; it then fails with SEARCH_CANCELLED. Only handles whose reads
   * can be stopped from outside (a direct session on the native store) have it.
   */
  readCancellable?(sql: string, values: readonly SqlValue[], signal: AbortSignal): Promise<SqlRow[]>;
  /**
   * Ends the open transaction with one read and "COMMIT" sent together, returning the read's rows once the commit
   * went through. Only handles where each read inside a transaction is a request of its own (a direct session on
   * the native store) have it; `commitReading` below falls back to a read and a commit elsewhere.
   */
  commitWithRead?(sql: string, values: readonly SqlValue[]): SqlRow[];
}

/**
 * Runs `body` between "BEGIN IMMEDIATE" and "COMMIT" on the handle; on failure runs "ROLLBACK" and rethrows the
 * original error. These exact statements are what the mirror groups into one entry. `body` must not await: a
 * transaction is never interleaved with another operation.
 */
export function transaction<T>(db: DbHandle, body: () => T): T {
  return transactionEnding(db, body, () => db.run('COMMIT'));
}

/**
 * `transaction`, whose last statement before the commit is the read `sql`; gives its rows. A handle with
 * `commitWithRead` sends the read and the commit together, so a transaction whose other statements all wait in its
 * queue is one request.
 */
export function commitReading(db: DbHandle, body: () => void, sql: string, values: readonly SqlValue[]): SqlRow[] {
  let rows: SqlRow[] = [];
  transactionEnding(db, body, () => {
    if (db.commitWithRead) rows = db.commitWithRead(sql, values);
    else {
      rows = db.rows(sql, values);
      db.run('COMMIT');
    }
  });
  return rows;
}

function transactionEnding<T>(db: DbHandle, body: () => T, commit: () => void): T {
  db.run('BEGIN IMMEDIATE');
  let result: T;
  try {
    result = body();
    commit();
  } catch (error) {
    try {
      db.run('ROLLBACK');
    } catch {
      // the statement's own failure is the one worth reporting
    }
    throw error;
  }
  return result;
}
