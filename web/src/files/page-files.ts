// What a page's editor is given for files: pictures prepared and stored, attachments checked and stored (sealed
// on an encrypted page), and stored files turned into object URLs for display.
import { BlobTooLargeError, type BlobRef } from '../model/blob-ref';
import type { EditorCallbacks, UploadedFile } from '../editor/core/editor-context';
import { acceptFile } from './accept-file';
import type { BlobSource } from './blob-source';
import { watchBlobRefLoad } from './blob-watch';
import { ImageRejectedError, prepareImage } from './prepare-image';
import { isSealedFileError, storeFile, type FileSealer } from './store-file';

export const IMAGE_SAVE_FAILED = 'Could not save that image. Try again.';

export interface PageFilesDeps {
  putBlob(file: Blob): Promise<BlobRef>;
  enqueue?: (hash: string) => Promise<void>;
  source: BlobSource;
  maxBytes: number;
  imagesOnly: boolean;
  /** The page is encrypted: its files are sealed. */
  sealed?: boolean;
  sealer?: FileSealer | null;
}

type FileCallbacks = Pick<EditorCallbacks, 'uploadImage' | 'uploadFile' | 'resolveBlobUrl'>;

export function pageFileCallbacks(deps: PageFilesDeps): FileCallbacks {
  const put = (file: Blob) => storeFile(deps, file, { sealed: deps.sealed === true });
  const uploadImage = async (file: File): Promise<UploadedFile> => {
    try {
      const prepared = await prepareImage(file, { maxBytes: deps.maxBytes });
      const stored = await put(prepared);
      return { src: stored.src, name: file.name, size: stored.size, mime: stored.mime };
    } catch (error) {
      if (error instanceof ImageRejectedError || error instanceof BlobTooLargeError || isSealedFileError(error)) throw error;
      throw new Error(IMAGE_SAVE_FAILED);
    }
  };
  // The editor shows upload failures itself, so the check does not notify as well.
  const uploadFile = (file: File): Promise<UploadedFile> => acceptFile(file, { maxBytes: deps.maxBytes, put });
  const resolveBlobUrl = (src: string) =>
    new Promise<string | null>((resolve) => {
      // A URL found stays held for the page's life (the editor has no way to give it back); a failure lets go.
      let stop: (() => void) | null = null;
      let done = false;
      stop = watchBlobRefLoad(deps.source, src, (url) => {
        if (done) return;
        done = true;
        resolve(url);
        if (!url) queueMicrotask(() => stop?.());
      });
    });
  return { uploadImage, ...(deps.imagesOnly ? {} : { uploadFile }), resolveBlobUrl };
}
