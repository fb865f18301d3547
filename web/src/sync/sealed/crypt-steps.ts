// What encrypting and decrypting pages share: the limits, a pool that stops taking work at the first error, the
// server-call batches, the texts of failed calls and the index change that flips `encrypted`.
import * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';

export const MAX_TARGETS = 10_000;
export const PARALLEL = 4;
export const SERVER_BATCH = 500;
export const LOAD_MS = 30_000;
export const UPLOAD_MS = 60_000;

export const LOAD_FAILED = "Couldn't load a page from the server. Check your connection and retry.";

export interface CryptResult {
  total: number;
  done: number;
  error?: string;
}

export type Progress = (done: number, total: number) => void;

/** A failure as people read it: no answer at all, the server's words, or a plain fallback. */
export function failureText(error: unknown): string {
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 0) return "Can't reach the server. Check your connection and try again.";
  return error instanceof Error && error.message ? error.message : 'Something went wrong.';
}

/** A failure whose text is final, as opposed to one of a call. */
export class StepError extends Error {}

export const stepText = (error: unknown) => (error instanceof StepError ? error.message : failureText(error));

/** Runs the work over the items, `PARALLEL` at a time; after the first error nothing new starts and it is given. */
export async function eachStopping<T>(items: readonly T[], work: (item: T) => Promise<void>): Promise<string | undefined> {
  let next = 0;
  let error: string | undefined;
  const lane = async () => {
    while (error === undefined && next < items.length) {
      const item = items[next++];
      try {
        await work(item);
      } catch (failure) {
        error ??= stepText(failure);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL, items.length) }, lane));
  return error;
}

export function batches<T>(items: readonly T[], size = SERVER_BATCH): T[][] {
  const out: T[][] = [];
  for (let at = 0; at < items.length; at += size) out.push(items.slice(at, at + size));
  return out;
}

/** One index change for all the nodes. */
export function setEncrypted(index: Y.Doc, ids: readonly string[], encrypted: boolean): void {
  if (ids.length === 0) return;
  index.transact(() => {
    const nodes = nodesMap(index);
    for (const id of ids) {
      const node = nodes.get(id);
      if (!(node instanceof Y.Map)) continue;
      if (encrypted) node.set('encrypted', true);
      else if (node.has('encrypted')) node.delete('encrypted');
    }
  });
}
