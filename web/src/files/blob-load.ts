// A blob from this device, else from the server; a download is stored only once its bytes match its name.
import { sha256Hex } from '../model/blob-ref';

export interface BlobStorePort {
  getBlob(hash: string): Promise<Blob | null>;
  putBlob(file: Blob): Promise<unknown>;
}

export const HASH_MISMATCH_TEXT = 'The downloaded image does not match its hash';

export async function loadBlobWithFallback(
  store: BlobStorePort,
  workspaceId: string,
  hash: string,
  fetchBlob: (workspaceId: string, hash: string) => Promise<Blob | null>,
): Promise<Blob | null> {
  const local = await store.getBlob(hash);
  if (local) return local;
  const downloaded = await fetchBlob(workspaceId, hash);
  if (!downloaded) return null;
  const bytes = new Uint8Array(await downloaded.arrayBuffer());
  if ((await sha256Hex(bytes)) !== hash) throw new Error(HASH_MISMATCH_TEXT);
  // The checked bytes themselves are stored, not a second read of the response.
  const checked = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: downloaded.type });
  await store.putBlob(checked);
  return checked;
}
