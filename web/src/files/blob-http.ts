// The three blob calls to the server: upload, exists and a bounded download. A download is never trusted for its
// size or its type: it stops past the largest blob the store could keep, and is typed by its own bytes.
import { SEALED_BLOB_LIMIT, SEALED_MIME } from '../model/blob-ref';
import { apiFetch } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';
import { OCTET_STREAM, sniffMime, SNIFF_BYTES } from './sniff-mime';

export class BlobUploadError extends Error {
  override name = 'BlobUploadError';
  declare readonly code?: string;
  constructor(message: string, readonly status: number, code?: string) {
    super(message);
    if (code !== undefined) this.code = code;
  }
}

export type ApiRequest = (path: string, init?: RequestInit) => Promise<Response>;

const blobPath = (workspaceId: string, hash: string) =>
  `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/blobs/${encodeURIComponent(hash)}`;

const statusOf = (failure: unknown) => (failure instanceof WorkspaceRequestError ? failure.status : 0);

/** Reads at most `limit` bytes of the body; a longer one is cancelled and refused. */
async function readBounded(response: Response, limit: number): Promise<Uint8Array> {
  const declared = Number(response.headers.get('content-length'));
  if (declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw new Error('Blob download failed (too large)');
  }
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => undefined);
      throw new Error('Blob download failed (too large)');
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return bytes;
}

export interface BlobApi {
  uploadBlob(workspaceId: string, hash: string, blob: Blob): Promise<void>;
  blobExists(workspaceId: string, hash: string): Promise<boolean>;
  /** The server's copy, or null when it has none. */
  fetchBlob(workspaceId: string, hash: string): Promise<Blob | null>;
}

export function createBlobApi(request: ApiRequest = apiFetch): BlobApi {
  return {
    async uploadBlob(workspaceId, hash, blob) {
      const type = blob.type || OCTET_STREAM;
      const headers: Record<string, string> = { 'content-type': type };
      if (type === SEALED_MIME) headers['x-norvane-sealed'] = '1';
      try {
        await request(blobPath(workspaceId, hash), { method: 'PUT', headers, body: blob });
      } catch (failure) {
        const status = statusOf(failure);
        if (status === 0) throw new BlobUploadError(failure instanceof Error ? failure.message : String(failure), 0);
        throw new BlobUploadError(`Upload failed (${status})`, status, (failure as WorkspaceRequestError).code);
      }
    },

    async blobExists(workspaceId, hash) {
      try {
        await request(blobPath(workspaceId, hash), { method: 'HEAD' });
        return true;
      } catch (failure) {
        const status = statusOf(failure);
        if (status === 404) return false;
        throw new Error(`Blob check failed (${status})`);
      }
    },

    async fetchBlob(workspaceId, hash) {
      let response: Response;
      try {
        response = await request(blobPath(workspaceId, hash), { headers: { accept: '*/*' } });
      } catch (failure) {
        const status = statusOf(failure);
        if (status === 404) return null;
        throw status === 0 ? failure : new Error(`Blob download failed (${status})`);
      }
      const bytes = await readBounded(response, SEALED_BLOB_LIMIT);
      // Only the sealed type is taken from the server: it cannot be sniffed, and opening checks it anyway.
      const served = (response.headers.get('content-type') ?? '').split(';')[0].trim().toLowerCase();
      const type = served === SEALED_MIME ? SEALED_MIME : sniffMime(bytes.subarray(0, SNIFF_BYTES));
      return new Blob([bytes as Uint8Array<ArrayBuffer>], { type });
    },
  };
}
