// Baseline for the store benchmark: the same INSERT + COMMIT the document store does, straight on sqlite-wasm over
// the same OPFS pool VFS (its own pool folder, so it never meets the store's files).

/// <reference lib="webworker" />
// Loaded through the store's own loader so the build resolves the package from web/.
import { loadSqlite } from '../../web/src/store/worker/sqlite';

type Database = InstanceType<Awaited<ReturnType<typeof loadSqlite>>['oo1']['DB']>;

const scope = self as unknown as DedicatedWorkerGlobalScope;
let db: Database | null = null;
let seq = 0;

async function setup(): Promise<void> {
  const sqlite3 = await loadSqlite();
  const pool = await sqlite3.installOpfsSAHPoolVfs({
    name: 'bench-sahpool',
    directory: '.bench-sahpool',
    initialCapacity: 8,
    clearOnInit: true,
  });
  db = new pool.OpfsSAHPoolDb('/bench.sqlite3');
  db.exec('PRAGMA synchronous = NORMAL');
  db.exec(
    'CREATE TABLE IF NOT EXISTS doc_update (name TEXT NOT NULL, seq INTEGER NOT NULL, data BLOB NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (name, seq))',
  );
  db.exec('CREATE TABLE IF NOT EXISTS doc_snapshot (name TEXT PRIMARY KEY, state BLOB NOT NULL)');
}

function append(data: Uint8Array): void {
  db!.exec('BEGIN IMMEDIATE');
  db!.exec({ sql: 'INSERT INTO doc_update (name, seq, data, created_at) VALUES (?, ?, ?, ?)', bind: ['bench', ++seq, data, Date.now()] });
  db!.exec('COMMIT');
}

scope.addEventListener('message', async (event: MessageEvent) => {
  const { id, op, args } = event.data as { id: number; op: string; args: unknown[] };
  try {
    let result: unknown;
    if (op === 'setup') result = await setup();
    else if (op === 'append') result = append(args[0] as Uint8Array);
    else if (op === 'loop') {
      // The same transactions timed inside the worker: no message round trip.
      const updates = args[0] as Uint8Array[];
      const times: number[] = [];
      for (const data of updates) {
        const start = performance.now();
        append(data);
        times.push(performance.now() - start);
      }
      result = times;
    } else if (op === 'putState') {
      db!.exec({ sql: 'INSERT OR REPLACE INTO doc_snapshot (name, state) VALUES (?, ?)', bind: ['page', args[0] as Uint8Array] });
    } else if (op === 'getState') {
      result = db!.selectValue('SELECT state FROM doc_snapshot WHERE name = ?', ['page']);
    } else throw new Error('unknown bench op ' + op);
    const transfer = result instanceof Uint8Array ? [result.buffer as ArrayBuffer] : [];
    scope.postMessage({ id, result }, transfer);
  } catch (error) {
    scope.postMessage({ id, error: String(error) });
  }
});
