// Encrypting pages and databases: each target's whole content becomes one sealed snapshot in its outer document,
// with its files sealed and uploaded and their references rewritten; once the outer documents are on the server,
// the server is told to drop the plain copies, and only what it confirmed is marked encrypted.
import * as Y from 'yjs';
import type { DocHandle } from '../../documents/doc-manager';
import { sealedDocName } from '../../model/doc-name';
import { ENTRY_SNAPSHOT, sealEntry } from '../e2ee-core';
import { encodeClocks, metaKey, type MetaStore } from './bridge-meta';
import { plainRefsOf, rewriteRefs, sealRefs, sealedRefsOf } from './blob-refs';
import { batches, eachStopping, failureText, LOAD_FAILED, LOAD_MS, MAX_TARGETS, setEncrypted, StepError, UPLOAD_MS, type CryptResult, type Progress } from './crypt-steps';
import { ORIGIN_BRIDGE, outerParts, pushEntry } from './outer-doc';
import { sealFile } from './sealed-files';
import { innerName, type Target } from './targets';

export interface EpochKey {
  epoch: number;
  key: CryptoKey;
}

export interface CryptFiles {
  /** A file by hash, from the store or the server (hash-checked); null when neither has it. */
  load(hash: string): Promise<Blob | null>;
  /** Keeps a file in the local store, giving its hash. */
  keep(file: Blob): Promise<string>;
  upload(hash: string, file: Blob): Promise<void>;
  /** Opens a sealed file with the workspace keyring. */
  open?(file: Blob): Promise<Blob>;
}

export interface CryptContext {
  workspaceId: string;
  index: Y.Doc;
  docs: { open(name: string): Promise<DocHandle> };
  /** True once the document synced with the server and the server confirmed every change made to it. */
  whenSynced(name: string, timeoutMs: number): Promise<boolean>;
  store: MetaStore & { deleteDocs?(names: string[]): Promise<unknown> };
  files: CryptFiles;
}

export interface EncryptContext extends CryptContext {
  ensureEpoch(): Promise<EpochKey>;
  sealDocs(docs: Target[]): Promise<string[]>;
  /** Sends a confirmed database's row numbering again when it is on (failures are the caller's to ignore). */
  renumberRows?(databaseId: string): Promise<void>;
}

export const TOO_MANY_TO_ENCRYPT = 'That is more than 10,000 pages. Encrypt a smaller part.';
const UPLOAD_FAILED = "Couldn't upload the encrypted page. Check your connection and retry.";

/** Seals every plain file the state references, giving old hash → sealed hash. */
async function sealFiles(ctx: EncryptContext, state: Uint8Array, epochKey: EpochKey): Promise<Map<string, string>> {
  const sealed = new Map<string, string>();
  for (const hash of plainRefsOf(state)) {
    const file = await ctx.files.load(hash);
    // A file nobody holds any more cannot be sealed; its reference stays as it was.
    if (!file) continue;
    const envelope = await sealFile(file, { current: async () => epochKey });
    const sealedHash = await ctx.files.keep(envelope);
    await ctx.files.upload(sealedHash, envelope);
    sealed.set(hash, sealedHash);
  }
  return sealed;
}

async function writeSnapshot(ctx: EncryptContext, target: Target, inner: Y.Doc, outer: Y.Doc, epochKey: EpochKey): Promise<void> {
  const outerName = sealedDocName(innerName(ctx.workspaceId, target));
  const state = Y.encodeStateAsUpdate(inner);
  const hashes = await sealFiles(ctx, state, epochKey);
  const scratch = new Y.Doc();
  try {
    Y.applyUpdate(scratch, state);
    if (hashes.size > 0) rewriteRefs(scratch, sealRefs(hashes));
    const snapshot = Y.encodeStateAsUpdate(scratch);
    const entry = await sealEntry(epochKey.key, { docKind: target.kind === 'db' ? 'edb' : 'epage', docId: target.id, kind: ENTRY_SNAPSHOT, epoch: epochKey.epoch }, snapshot);
    const applied = Y.decodeStateVector(Y.encodeStateVector(outer));
    outer.transact(() => {
      pushEntry(outer, entry);
      const { refs } = outerParts(outer);
      for (const hash of sealedRefsOf(snapshot)) refs.set('blob:' + hash, 1);
    }, ORIGIN_BRIDGE);
    await ctx.store.setMeta(metaKey(outerName), { sv: encodeClocks(Y.decodeStateVector(Y.encodeStateVectorFromUpdate(state))), applied: encodeClocks(applied) });
  } finally {
    scratch.destroy();
  }
}

async function sealTarget(ctx: EncryptContext, target: Target, epochKey: EpochKey): Promise<boolean> {
  const name = innerName(ctx.workspaceId, target);
  const handles: DocHandle[] = [];
  try {
    const inner = await ctx.docs.open(name);
    handles.push(inner);
    if (!(await ctx.whenSynced(name, LOAD_MS))) throw new StepError(LOAD_FAILED);
    // A document that never had content has nothing to seal.
    if (inner.doc.store.clients.size === 0) return true;
    const outerName = sealedDocName(name);
    const outer = await ctx.docs.open(outerName);
    handles.push(outer);
    const stored = await ctx.store.getMeta(metaKey(outerName));
    // A retry finds its snapshot already written.
    if (!stored || outerParts(outer.doc).entries.length === 0) await writeSnapshot(ctx, target, inner.doc, outer.doc, epochKey);
    if (!(await ctx.whenSynced(outerName, UPLOAD_MS))) throw new StepError(UPLOAD_FAILED);
    return true;
  } finally {
    handles.forEach((handle) => handle.release());
  }
}

export async function encryptTargets(ctx: EncryptContext, targets: readonly Target[], onProgress: Progress = () => undefined): Promise<CryptResult> {
  const total = targets.length;
  if (total > MAX_TARGETS) return { total, done: 0, error: TOO_MANY_TO_ENCRYPT };
  let epochKey: EpochKey;
  try {
    epochKey = await ctx.ensureEpoch();
  } catch (error) {
    return { total, done: 0, error: failureText(error) };
  }
  const sealed: Target[] = [];
  let error = await eachStopping(targets, async (target) => {
    if (await sealTarget(ctx, target, epochKey)) sealed.push(target);
    onProgress(sealed.length, total * 2);
  });
  const confirmed: string[] = [];
  for (const batch of batches(sealed)) {
    try {
      const ids = new Set(await ctx.sealDocs(batch));
      confirmed.push(...batch.filter((target) => ids.has(target.id)).map((target) => target.id));
      onProgress(total + confirmed.length, total * 2);
    } catch (failure) {
      error ??= failureText(failure);
      break;
    }
  }
  setEncrypted(ctx.index, confirmed, true);
  const done = new Set(confirmed);
  const databases = targets.filter((target) => target.kind === 'db' && done.has(target.id));
  await Promise.all(databases.map((target) => ctx.renumberRows?.(target.id).catch(() => undefined)));
  return error === undefined ? { total, done: confirmed.length } : { total, done: confirmed.length, error };
}
