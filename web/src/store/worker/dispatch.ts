// Turns one incoming message into one reply: checks the request's shape, finds its operation in the table, runs it
// (a write under its request key at most once) and collects the buffers a transferring reply hands over.

import { OPERATIONS } from '../operations';
import { describeOp, type WorkerReply } from '../protocol';
import type { DataWorker } from './data-worker';

export interface Outgoing {
  reply: WorkerReply;
  transfer: ArrayBuffer[];
}

/** Request keys are the store client's call ids, a few dozen characters; anything longer is not one of them. */
const MAX_KEY_LENGTH = 200;

/** The buffers of byte arrays that cover their whole buffer; a partial view would hand over bytes it does not own. */
function transferable(result: unknown): ArrayBuffer[] {
  const arrays = result instanceof Uint8Array ? [result] : Array.isArray(result) ? result : [];
  const buffers = new Set<ArrayBuffer>();
  for (const array of arrays) {
    if (
      array instanceof Uint8Array &&
      array.buffer instanceof ArrayBuffer &&
      array.byteOffset === 0 &&
      array.byteLength === array.buffer.byteLength
    ) {
      buffers.add(array.buffer);
    }
  }
  return [...buffers];
}

export async function dispatch(worker: DataWorker, message: unknown): Promise<Outgoing> {
  const request = (typeof message === 'object' && message !== null ? message : {}) as Record<string, unknown>;
  const id = typeof request.id === 'number' && Number.isFinite(request.id) ? request.id : 0;
  const fail = (error: unknown): Outgoing => ({
    reply: { id, error: error instanceof Error ? error.message : String(error) },
    transfer: [],
  });

  if (typeof request.id !== 'number' || typeof request.op !== 'string' || !Array.isArray(request.args)) {
    return fail('Malformed request: expected {id: number, op: text, args: list}');
  }
  const operation = OPERATIONS.get(request.op);
  if (!operation) return fail(`Unknown operation: ${describeOp(request.op)}`);

  const key = typeof request.key === 'string' && request.key.length <= MAX_KEY_LENGTH ? request.key : undefined;
  const args = request.args as unknown[];
  try {
    if (operation.on === 'worker') {
      return { reply: { id, result: await operation.run(worker, ...args) }, transfer: [] };
    }
    const store = await worker.openStore();
    const run = () => operation.run(store, ...args);
    const keyed = operation.marks.writes && key !== undefined;
    const result = await (keyed ? store.runOnce(key, run, operation.marks.keyInCommit === true) : run());
    return { reply: { id, result }, transfer: operation.marks.transfer ? transferable(result) : [] };
  } catch (error) {
    return fail(error);
  }
}
