// What the page's media blocks are given besides uploads: loads of stored files for display and opening, saving
// through the platform's save path, and opening web addresses outside the app.

import { BlobTooLargeError, parseBlobRef } from '../../model/blob-ref';
import type { BlobSource } from '../../files/blob-source';
import { watchBlobRefLoad } from '../../files/blob-watch';
import { sniffBlob } from '../../files/sniff-mime';
import { prepareImage } from '../../files/prepare-image';
import { storeFile, type StoreFileDeps } from '../../files/store-file';
import { IMAGE_SAVE_FAILED } from '../../files/page-files';
import type { EditorCallbacks, PageFileCallbacks } from '../../editor/core/editor-context';
import { getNativePlatform } from '../../platform/load';
import { saveFile } from '../../platform/save-file';

export const FILE_MISSING = 'File missing';

/** The page's file services over its blob source, until the upload queue's own ones take their place. */
function storedFiles(source: BlobSource): PageFileCallbacks {
  const read = async (src: string): Promise<Blob> => {
    const parsed = parseBlobRef(src);
    const stored = parsed ? await source.load(parsed.hash) : null;
    if (!stored || !parsed) throw new Error(FILE_MISSING);
    return parsed.sealed && source.open ? source.open(stored) : stored;
  };
  return {
    watchBlob(src, _target, onChange) {
      let stop: () => void = () => {};
      const start = () => {
        stop();
        onChange({ status: 'loading' });
        stop = watchBlobRefLoad(source, src, (url, reason) => onChange(url ? { status: 'ready', url } : { status: reason ?? 'error' }));
      };
      start();
      return { retry: start, stop: () => stop() };
    },
    fileState(src, onChange) {
      let live = true;
      void read(src).then(
        () => live && onChange({ local: true, upload: { kind: 'none' }, onServer: null, canRemoveLocal: false }),
        () => live && onChange({ local: false, upload: { kind: 'none' }, onServer: null, canRemoveLocal: false }),
      );
      return () => void (live = false);
    },
    async openFile(src, name, mode) {
      const blob = await read(src);
      const type = await sniffBlob(blob);
      if (mode === 'play') return { playUrl: URL.createObjectURL(new Blob([blob], { type })), type };
      await saveFile(new Blob([blob], { type }), name);
    },
    removeLocalFile: () => Promise.reject(new Error('The file could not be removed from this device.')),
    retryUpload: () => {},
    openSyncSettings: () => {},
  };
}

export function pageMediaCallbacks(source: BlobSource): Pick<EditorCallbacks, 'files' | 'saveFile' | 'openLink' | 'clipboardImage'> {
  const read = getNativePlatform()?.readClipboardImage;
  return {
    files: storedFiles(source),
    clipboardImage: read
      ? async () => {
          const picture = await read().catch(() => null);
          return picture ? new File([picture], 'image.png', { type: 'image/png' }) : null;
        }
      : undefined,
    saveFile: (blob, name) => saveFile(blob, name),
    openLink: (url) => {
      const host = getNativePlatform();
      if (host) void host.openExternal(url).catch(() => {});
      else window.open(url, '_blank', 'noopener,noreferrer');
    },
  };
}

export const COVER_MAX_SIDE = 2400;
export const ICON_MAX_SIDE = 256;

/** A picture prepared with its longest side at most `maxSide` and stored; its stages told as they come. */
export function pictureUpload(deps: StoreFileDeps & { maxBytes: number }) {
  return async (file: Blob, maxSide: number, stage?: (stage: 'preparing' | 'saving') => void): Promise<string> => {
    stage?.('preparing');
    const prepared = await prepareImage(file, { maxBytes: deps.maxBytes, maxSide });
    stage?.('saving');
    try {
      return (await storeFile(deps, prepared)).src;
    } catch (error) {
      if (error instanceof BlobTooLargeError) throw error;
      throw new Error(IMAGE_SAVE_FAILED);
    }
  };
}
