// "Turn into database": a page table's text becomes the rows of a new database (the first column the title, the
// others text, as an import maps them), then the block is swapped for the inline database. A failure on the way
// trashes the new database and leaves the table as it was.
import type { DatabaseActions } from '../actions';
import { IMPORT_BATCH } from '../import-rows';

export const CONVERTING = 'Turning the table into a database…';
export const CONVERTED = 'Table turned into a database';
export const CONVERT_FAILED = 'Could not turn the table into a database';

export interface ConversionDeps {
  /** A new database ("Untitled database", a table view) under the page, with its actions. */
  createDatabase(): Promise<{ dbId: string; actions: DatabaseActions } | null>;
  /** Swaps the table block for the database's block; false when the table is gone. */
  replaceTable(dbId: string): boolean;
  trashDatabase(dbId: string): void;
  notify(message: string, options?: { id?: string; duration?: number }): void;
}

/** The header and body of a table: its first row names the columns only when it is a header row. */
export function tableImport(rows: readonly string[][], headerRow: boolean): string[][] {
  if (headerRow) return rows.map((row) => [...row]);
  const width = Math.max(0, ...rows.map((row) => row.length));
  return [Array.from({ length: width }, () => ''), ...rows.map((row) => [...row])];
}

/** The new database's id, or null when nothing changed on the page. */
export async function turnTableIntoDatabase(table: readonly string[][], deps: ConversionDeps): Promise<string | null> {
  const body = table.length - 1;
  const long = body > IMPORT_BATCH;
  if (long) deps.notify(CONVERTING, { id: 'table-conversion', duration: Infinity });
  const fail = (dbId?: string) => {
    if (dbId) deps.trashDatabase(dbId);
    deps.notify(CONVERT_FAILED, { id: 'table-conversion' });
    return null;
  };
  let made: Awaited<ReturnType<ConversionDeps['createDatabase']>>;
  try {
    made = await deps.createDatabase();
  } catch {
    return fail();
  }
  if (!made) return fail();
  try {
    const done = await made.actions.importRows(table);
    if (done !== body || !deps.replaceTable(made.dbId)) return fail(made.dbId);
  } catch {
    return fail(made.dbId);
  }
  if (long) deps.notify(CONVERTED, { id: 'table-conversion', duration: 2500 });
  return made.dbId;
}
