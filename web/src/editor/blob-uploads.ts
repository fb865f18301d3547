// Image and file uploads for the editor stored through the local store's blobs. The upload queue and the
// server's copy come later; a block names its file by blob reference either way.

import { formatBlobRef, parseBlobRef } from '../model/blob-ref';
import type { EditorCallbacks, UploadedFile } from './core/editor-context';

export interface BlobPort {
  putBlob(file: Blob): Promise<{ hash: string; mime: string; size: number }>;
  getBlob(hash: string): Promise<Blob | null>;
}

export function blobUploads(store: BlobPort): Pick<EditorCallbacks, 'uploadImage' | 'uploadFile' | 'resolveBlobUrl'> {
  const upload = async (file: File): Promise<UploadedFile> => {
    const ref = await store.putBlob(file);
    return { src: formatBlobRef(ref.hash), name: file.name, size: ref.size, mime: ref.mime };
  };
  return {
    uploadImage: upload,
    uploadFile: upload,
    async resolveBlobUrl(src) {
      const parsed = parseBlobRef(src);
      if (!parsed || parsed.sealed) return null;
      const blob = await store.getBlob(parsed.hash);
      return blob ? URL.createObjectURL(blob) : null;
    },
  };
}
