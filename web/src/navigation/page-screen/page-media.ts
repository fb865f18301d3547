// What the page's media blocks are given besides uploads and the file services: the host's clipboard picture, saving
// through the platform's save path, and opening web addresses outside the app.

import { BlobTooLargeError } from '../../model/blob-ref';
import { prepareImage } from '../../files/prepare-image';
import { storeFile, type StoreFileDeps } from '../../files/store-file';
import { IMAGE_SAVE_FAILED } from '../../files/page-files';
import type { EditorCallbacks } from '../../editor/core/editor-context';
import { getNativePlatform } from '../../platform/load';
import { saveFile } from '../../platform/save-file';

export function pageMediaCallbacks(): Pick<EditorCallbacks, 'saveFile' | 'openLink' | 'clipboardImage'> {
  const read = getNativePlatform()?.readClipboardImage;
  return {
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
