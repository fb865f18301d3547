// Turns one incoming message into one reply: checks the request's shape, finds its operation in the table, runs it
// and collects the buffers a transferring reply hands over.

import type { WorkerReply } from '../protocol';
import type { DataWorker } from './data-worker';
import { OPERATIONS } from './operations';

export interface Outgoing {
  reply: WorkerReply;
  transfer: ArrayBuffer[];
}

const MAX_OP_IN_MESSAGE = 80;

function describeOp(op: unknown): string {
  const text = typeof op === 'string' ? op : typeof op;
  return text.length > MAX_OP_IN_MESSAGE ? text.slice(0, MAX_OP_IN_MESSAGE) + '…' : text;
}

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

  try {
    if (operation.kind === 'worker') {
      return { reply: { id, result: await operation.run(worker, request.args) }, transfer: [] };
    }
    const store = await worker.openStore();
    const result = await operation.run(store, request.args);
    return { reply: { id, result }, transfer: operation.transfer ? transferable(result) : [] };
  } catch (error) {
    return fail(error);
  }
}
