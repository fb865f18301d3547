// Mirror helpers for browser tests: talk to the native test server the way the worker does (with the real codec),
// and read a document back from the native store's rows.

import { checkReply, decodeRows, decodeStoreState, encodeRead } from '../../../src/mirror/codec';
import type { StorageConnection } from '../../../src/store/protocol';
import type { SqlValue } from '../../../src/store/worker/db-handle';

async function post(connection: StorageConnection, op: string, body: Uint8Array): Promise<Uint8Array> {
  const response = await fetch(`${connection.url}/${op}`, {
    method: 'POST',
    headers: { 'x-qb-secret': connection.secret, 'content-type': 'application/octet-stream' },
    body: body as BodyInit,
  });
  if (response.status !== 200) throw new Error(`mirror endpoint answered ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function nativeState(connection: StorageConnection): Promise<{ storeId: string | null; seq: number }> {
  return decodeStoreState(await post(connection, 'mstate', new Uint8Array()));
}

/** Every row of a mirrored table, rowid first, byte arrays as plain lists so they cross page.evaluate. */
export async function nativeRows(connection: StorageConnection, table: string): Promise<unknown[][]> {
  const rows: SqlValue[][] = [];
  let after = 0;
  for (;;) {
    const page = decodeRows(await post(connection, 'mread', encodeRead(table, after, 1048576)));
    if (page.length === 0) break;
    rows.push(...page);
    after = Number(page.at(-1)![0]);
  }
  return rows.map((row) => row.map((v) => (v instanceof Uint8Array ? Array.from(v) : v)));
}

/** The text of document `name` as the native store holds it: its snapshot merged with its updates. */
export async function nativeText(connection: StorageConnection, name: string): Promise<string> {
  const Y = await import('yjs');
  const doc = new Y.Doc();
  for (const [, n, state] of await nativeRows(connection, 'doc_snapshot')) {
    if (n === name) Y.applyUpdate(doc, new Uint8Array(state as number[]));
  }
  for (const [, n, , data] of await nativeRows(connection, 'doc_update')) {
    if (n === name) Y.applyUpdate(doc, new Uint8Array(data as number[]));
  }
  return doc.getText('t').toString();
}

/** Sends an operation whose reply is only a status, for tests of the endpoint's answers. */
export async function nativeOk(connection: StorageConnection, op: string): Promise<string> {
  try {
    checkReply(await post(connection, op, new Uint8Array()));
    return 'ok';
  } catch (error) {
    return (error as Error).message;
  }
}
