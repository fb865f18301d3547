// Decrypting pages and databases: every target is checked first (its entries all applied, its sealed files all
// opened and kept plain), and only then is the server told. Each started document goes plain again: its files are
// uploaded plain, its inner document attached to sync with the references rewritten, and once the server holds it
// the decryption is finished there and the sealed copies on this device are dropped.
import * as Y from 'yjs';
import type { DocHandle } from '../../documents/doc-manager';
import { sealedDocName } from '../../model/doc-name';
import { metaKey } from './bridge-meta';
import { openRefs, rewriteRefs, sealedRefsOf } from './blob-refs';
import { batches, eachStopping, failureText, LOAD_FAILED, LOAD_MS, MAX_TARGETS, setEncrypted, StepError, UPLOAD_MS, type CryptResult, type Progress } from './crypt-steps';
import type { CryptContext } from './encrypt-targets';
import type { SealedDocs } from './sealed-docs';
import { innerName, type Target } from './targets';

export interface DecryptContext extends CryptContext {
  sealed: Pick<SealedDocs, 'whenReady' | 'bridgeFor' | 'setPlain'>;
  canOpen(): Promise<boolean>;
  unsealStart(ids: string[]): Promise<string[]>;
  unsealFinish(ids: string[]): Promise<string[]>;
}

export const TOO_MANY_TO_DECRYPT = 'That is more than 10,000 pages. Decrypt a smaller part.';
export const LOCKED_TEXT = 'Unlock encrypted pages on this device first.';
export const WAITING_TEXT = 'Some edits to this page use a newer key this device is still waiting for. Try again in a moment.';
const NO_BRIDGE = "Couldn't open a page's encrypted content on this device. Unlock and retry.";
const UNREADABLE = "Part of this page can't be decrypted, so it can't be decrypted safely.";
const FILE_MISSING = "A file on this page couldn't be downloaded, so it can't be decrypted safely. Check your connection and retry.";
const FILE_UNREADABLE = "A file on this page can't be decrypted, so the page can't be decrypted safely.";
const UPLOAD_FAILED = "Couldn't upload a page. Check your connection and retry.";
export const ORIGIN_DECRYPT = 'e2ee-decrypt';

interface Checked {
  target: Target;
  inner: DocHandle;
  /** Sealed hash → plain hash, with the plain files to upload. */
  hashes: Map<string, string>;
  files: Map<string, Blob>;
}

async function check(ctx: DecryptContext, target: Target, held: DocHandle[]): Promise<Checked> {
  const name = innerName(ctx.workspaceId, target);
  const inner = await ctx.docs.open(name);
  held.push(inner);
  await ctx.sealed.whenReady(name);
  if (!(await ctx.whenSynced(sealedDocName(name), LOAD_MS))) throw new StepError(LOAD_FAILED);
  const bridge = ctx.sealed.bridgeFor(name);
  if (!bridge) throw new StepError(NO_BRIDGE);
  const settled = await bridge.settle();
  if (settled.waiting > 0) throw new StepError(WAITING_TEXT);
  if (settled.unreadable > 0) throw new StepError(UNREADABLE);
  const checked: Checked = { target, inner, hashes: new Map(), files: new Map() };
  for (const hash of sealedRefsOf(Y.encodeStateAsUpdate(inner.doc))) {
    const file = await ctx.files.load(hash).catch(() => null);
    if (!file) throw new StepError(FILE_MISSING);
    let plain: Blob;
    try {
      plain = await ctx.files.open!(file);
    } catch {
      throw new StepError(FILE_UNREADABLE);
    }
    const plainHash = await ctx.files.keep(plain);
    checked.hashes.set(hash, plainHash);
    checked.files.set(plainHash, plain);
  }
  return checked;
}

/** `unsealStart` over the ids; a batch refused with NOT_SEALED is asked one by one, those are already plain. */
async function start(ctx: DecryptContext, ids: string[]): Promise<{ started: string[]; plain: string[]; error?: string }> {
  const started: string[] = [];
  const plain: string[] = [];
  const isNotSealed = (error: unknown) => (error as { code?: unknown } | null)?.code === 'NOT_SEALED';
  for (const batch of batches(ids)) {
    try {
      started.push(...(await ctx.unsealStart(batch)));
      continue;
    } catch (error) {
      if (!isNotSealed(error)) return { started, plain, error: failureText(error) };
    }
    for (const id of batch) {
      try {
        started.push(...(await ctx.unsealStart([id])));
      } catch (error) {
        if (!isNotSealed(error)) return { started, plain, error: failureText(error) };
        plain.push(id);
      }
    }
  }
  return { started, plain };
}

async function dropSealedCopy(ctx: DecryptContext, target: Target): Promise<void> {
  const name = innerName(ctx.workspaceId, target);
  ctx.sealed.setPlain(name, false);
  const outerName = sealedDocName(name);
  await ctx.store.deleteDocs?.([outerName]).catch(() => undefined);
  await ctx.store.setMeta(metaKey(outerName), null).catch(() => undefined);
}

export async function decryptTargets(ctx: DecryptContext, targets: readonly Target[], onProgress: Progress = () => undefined): Promise<CryptResult> {
  const total = targets.length;
  if (total > MAX_TARGETS) return { total, done: 0, error: TOO_MANY_TO_DECRYPT };
  if (!(await ctx.canOpen())) return { total, done: 0, error: LOCKED_TEXT };
  const held: DocHandle[] = [];
  try {
    const checked = new Map<string, Checked>();
    const failed = await eachStopping(targets, async (target) => {
      checked.set(target.id, await check(ctx, target, held));
    });
    // Nothing reaches the server while any part of any target cannot be read.
    if (failed !== undefined) return { total, done: 0, error: failed };

    let { started, plain, error } = await start(ctx, targets.map((target) => target.id));
    setEncrypted(ctx.index, plain, false);
    const uploaded: string[] = [];
    let progress = plain.length;
    error ??= await eachStopping(
      started.map((id) => checked.get(id)).filter((item): item is Checked => item !== undefined),
      async (item) => {
        for (const [hash, file] of item.files) await ctx.files.upload(hash, file);
        const name = innerName(ctx.workspaceId, item.target);
        ctx.sealed.setPlain(name, true);
        if (item.hashes.size > 0) rewriteRefs(item.inner.doc, openRefs(item.hashes), ORIGIN_DECRYPT);
        if (!(await ctx.whenSynced(name, UPLOAD_MS))) throw new StepError(UPLOAD_FAILED);
        uploaded.push(item.target.id);
        onProgress(++progress, total * 2);
      },
    );
    // Whatever was uploaded is finished, even after a later document failed.
    const finished: string[] = [];
    for (const batch of batches(uploaded)) {
      try {
        finished.push(...(await ctx.unsealFinish(batch)));
        onProgress(total + finished.length, total * 2);
      } catch (failure) {
        error ??= failureText(failure);
        break;
      }
    }
    setEncrypted(ctx.index, finished, false);
    const nowPlain = new Set([...plain, ...finished]);
    for (const target of targets) if (nowPlain.has(target.id)) await dropSealedCopy(ctx, target);
    return error === undefined ? { total, done: nowPlain.size } : { total, done: nowPlain.size, error };
  } finally {
    held.forEach((handle) => handle.release());
  }
}
