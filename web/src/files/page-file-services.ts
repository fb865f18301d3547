// The page's file services for image, attachment and cover blocks: display loads, the per-file status (local copy,
// upload, server copy), opening and saving attachments, and freeing a local copy the server already has.
import { parseBlobRef } from '../model/blob-ref';
import { cleanAttachmentName } from '../editor/schema/attributes';
import type { BlobView, FileStatus, PageFileCallbacks } from '../editor/core/editor-context';
import type { BlobSource } from './blob-source';
import type { BlobUrlCache } from './blob-url-cache';
import { retryBlobLoad, watchBlobRefLoad } from './blob-watch';
import { isPlayableType, OCTET_STREAM, sniffBlob } from './sniff-mime';
import type { BlobUploadQueue, BlobUploadState } from './upload-queue';
import { pausedText, refusalReason } from './upload-texts';

export const FILE_MISSING = 'File missing';
export const FILE_DAMAGED = 'The downloaded file is damaged. Nothing was saved.';
export const DOWNLOAD_FAILED = 'Could not download the file. Check your connection and try again.';
export const DECRYPT_FAILED = 'Could not decrypt the file. Unlock encrypted pages on this device and try again.';
export const SAVE_FAILED = 'Could not save the file. Check the free space on this device.';
export const NOT_A_STORED_FILE = 'Not a stored file';
export const ONLY_SYNCED = 'Only a synced workspace can free this file';
export const NOT_UPLOADED_YET = 'This file has not been uploaded yet';
export const NOT_ON_SERVER = 'The server does not have this file';

/** A failure of `openFile`: "handled" has been shown already, "missing" is for the block to show. */
export class FileOpenError extends Error {
  override name = 'FileOpenError';
  constructor(message: string, readonly code: 'missing' | 'handled') {
    super(message);
  }
}

export type FileQueue = Pick<BlobUploadQueue, 'uploadState' | 'watchUpload' | 'enqueue' | 'retryNow'>;

export interface FileServicesDeps {
  workspaceId: string;
  syncs: boolean;
  store: { hasBlob(hash: string): Promise<boolean>; deleteBlob(hash: string): Promise<void> };
  source: BlobSource;
  queue: FileQueue | null;
  blobExists: ((hash: string) => Promise<boolean>) | null;
  /** The workspace's upload limit, for the refusal text of a file too large. */
  uploadLimit: number;
  notify(message: string): void;
  saveFile(blob: Blob, name: string): Promise<void>;
  openSyncSettings(): void;
  createUrl?: (blob: Blob) => string;
  cache?: BlobUrlCache;
  memory?: FileMemory;
}

/**
 * What the page remembers across its blocks: positive server answers (with questions in flight shared), the files
 * already repaired, and who watches each file's status.
 */
export interface FileMemory {
  answers: Map<string, Promise<boolean>>;
  repaired: Set<string>;
  watchers: Map<string, Set<() => void>>;
}

export const createFileMemory = (): FileMemory => ({ answers: new Map(), repaired: new Set(), watchers: new Map() });

const pageMemory = createFileMemory();

export type PageFileServices = Required<PageFileCallbacks>;

const NO_UPLOAD: BlobUploadState = { kind: 'none' };

export function pageFileServices(deps: FileServicesDeps): PageFileServices {
  const memory = deps.memory ?? pageMemory;
  const { source, queue } = deps;
  const keyOf = (hash: string) => `${deps.workspaceId}:${hash}`;
  const asksServer = deps.syncs && deps.blobExists !== null;

  const serverHas = (hash: string): Promise<boolean> => {
    const key = keyOf(hash);
    const known = memory.answers.get(key);
    if (known) return known;
    const question = deps.blobExists!(hash);
    memory.answers.set(key, question);
    // Only a yes is kept: a no may turn into a yes once the upload lands.
    const forget = () => {
      if (memory.answers.get(key) === question) memory.answers.delete(key);
    };
    question.then((has) => void (has || forget()), forget);
    return question;
  };

  const tellWatchers = (hash: string) => {
    for (const recheck of [...(memory.watchers.get(keyOf(hash)) ?? [])]) recheck();
  };

  // A local file the server lacks and the queue does not know (a queue entry lost with an old tab) goes back on it.
  const repair = async (hash: string): Promise<void> => {
    const key = keyOf(hash);
    if (!queue || !asksServer || memory.repaired.has(key)) return;
    memory.repaired.add(key);
    try {
      if (await serverHas(hash)) return;
      if ((await queue.uploadState(hash)).kind !== 'none') return;
      await queue.enqueue(hash);
    } catch {
      memory.repaired.delete(key);
    }
  };

  const statusOf = (local: boolean, upload: BlobUploadState, onServer: boolean | null): FileStatus => {
    const status: FileStatus = {
      local,
      upload: upload.kind === 'retrying' ? { kind: 'retrying', nextAt: upload.nextAt } : { kind: upload.kind },
      onServer,
      canRemoveLocal: deps.syncs && local && onServer === true && upload.kind === 'none',
    };
    if (upload.kind === 'paused') status.uploadMessage = pausedText(upload);
    if (upload.kind === 'failed') status.uploadMessage = refusalReason(upload, deps.uploadLimit);
    return status;
  };

  const fileState: PageFileCallbacks['fileState'] = (src, onChange, options = {}) => {
    const parsed = parseBlobRef(src);
    if (!parsed) {
      onChange(statusOf(false, NO_UPLOAD, null));
      return () => undefined;
    }
    const { hash } = parsed;
    const askServer = asksServer && options.server !== false;
    let stopped = false;
    let latest = 0;
    const compute = async () => {
      const id = ++latest;
      const local = await deps.store.hasBlob(hash).catch(() => false);
      let onServer: boolean | null = null;
      if (askServer) {
        if (local) await repair(hash);
        onServer = await serverHas(hash).catch(() => null);
      }
      const upload = queue ? await queue.uploadState(hash).catch(() => NO_UPLOAD) : NO_UPLOAD;
      if (!stopped && id === latest) onChange(statusOf(local, upload, onServer));
    };
    const recheck = () => void compute();
    const key = keyOf(hash);
    const watchers = memory.watchers.get(key) ?? new Set();
    memory.watchers.set(key, watchers);
    watchers.add(recheck);
    // The queue calls back at once, which is the first computation.
    const stopQueue = queue ? queue.watchUpload(hash, recheck) : (recheck(), () => undefined);
    return () => {
      stopped = true;
      stopQueue();
      watchers.delete(recheck);
      if (watchers.size === 0 && memory.watchers.get(key) === watchers) memory.watchers.delete(key);
    };
  };

  const watchBlob: PageFileCallbacks['watchBlob'] = (src, target, onChange) => {
    let last: BlobView = { status: 'loading' };
    const show = (view: BlobView) => {
      last = view;
      onChange(view);
    };
    const start = () =>
      watchBlobRefLoad(source, src, (url, reason) => show(url ? { status: 'ready', url } : { status: reason ?? 'missing' }), {
        target,
        ...(deps.cache ? { cache: deps.cache } : {}),
      });
    show(last);
    let stop = start();
    return {
      retry() {
        const parsed = parseBlobRef(src);
        if (!parsed || (last.status !== 'missing' && last.status !== 'error')) return;
        show({ status: 'loading' });
        if (source.retry) retryBlobLoad(parsed.hash);
        else {
          // A local copy is never waited for, so its load starts over.
          stop();
          stop = start();
        }
      },
      stop: () => stop(),
    };
  };

  const handled = (message: string): never => {
    deps.notify(message);
    throw new FileOpenError(message, 'handled');
  };

  const openFile: PageFileCallbacks['openFile'] = async (src, name, mode) => {
    const parsed = parseBlobRef(src);
    if (!parsed) throw new FileOpenError(FILE_MISSING, 'missing');
    let blob: Blob | null = null;
    try {
      blob = await source.load(parsed.hash);
    } catch (error) {
      handled(/does not match/i.test(error instanceof Error ? error.message : String(error)) ? FILE_DAMAGED : DOWNLOAD_FAILED);
    }
    if (!blob) throw new FileOpenError(FILE_MISSING, 'missing');
    tellWatchers(parsed.hash);
    if (parsed.sealed) {
      if (!source.open) handled(DECRYPT_FAILED);
      try {
        blob = await source.open!(blob);
      } catch {
        handled(DECRYPT_FAILED);
      }
    }
    if (mode === 'play') {
      const type = await sniffBlob(blob);
      if (isPlayableType(type)) {
        const createUrl = deps.createUrl ?? ((b: Blob) => URL.createObjectURL(b));
        return { playUrl: createUrl(new Blob([blob], { type })), type };
      }
    }
    try {
      await deps.saveFile(new Blob([blob], { type: OCTET_STREAM }), cleanAttachmentName(name));
    } catch {
      handled(SAVE_FAILED);
    }
  };

  const removeLocalFile: PageFileCallbacks['removeLocalFile'] = async (src) => {
    const parsed = parseBlobRef(src);
    if (!parsed) throw new Error(NOT_A_STORED_FILE);
    if (!deps.syncs || !queue || !deps.blobExists) throw new Error(ONLY_SYNCED);
    const { hash } = parsed;
    memory.answers.delete(keyOf(hash));
    if ((await queue.uploadState(hash)).kind !== 'none') throw new Error(NOT_UPLOADED_YET);
    if (!(await serverHas(hash))) throw new Error(NOT_ON_SERVER);
    await deps.store.deleteBlob(hash);
    tellWatchers(hash);
  };

  return {
    watchBlob,
    fileState,
    openFile,
    removeLocalFile,
    retryUpload(src) {
      const parsed = parseBlobRef(src);
      if (parsed && queue) void queue.retryNow(parsed.hash).catch(() => undefined);
    },
    recheckIfLocal(hash) {
      if (!queue || !asksServer) return;
      void deps.store.hasBlob(hash).then((local) => (local ? repair(hash) : undefined), () => undefined);
    },
    openSyncSettings: () => deps.openSyncSettings(),
  };
}
