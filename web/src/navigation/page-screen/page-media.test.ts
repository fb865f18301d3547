import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { parseBlobRef } from '../../model/blob-ref';
import { MemoryStore } from '../../store/memory/memory-store';
import { createBlobApi } from '../../files/blob-http';
import { BlobUploadQueue } from '../../files/upload-queue';
import { fetchAs, signUpOnTestServer } from '../../testing/test-server-people';
import { WorkspaceRequestError } from '../../session/errors';
import { COVER_MAX_SIDE, ICON_MAX_SIDE, pictureUpload } from './page-media';

// GIFs are stored as they are, so the bytes that reach the server can be compared with the file.
const GIF = new TextEncoder().encode('GIF89a\u0001\u0000\u0001\u0000picture');
const W = 'w-media';

let server: TestServer;
let token: string;

beforeAll(async () => {
  server = await startTestServer({ tls: false });
  const person = await signUpOnTestServer(server, 'owner@example.test');
  token = person.token;
  server.state.workspaces.push({ id: W, name: 'Notes', ownerId: person.id, members: [{ userId: person.id, role: 'owner' }], createdAt: new Date(0).toISOString(), files: [] });
});
afterAll(() => server.close());

/** The page's picture upload over a memory store and a real upload queue that sends to the test server. */
async function pageUpload() {
  const store = new MemoryStore();
  const reach = fetchAs(server, token);
  const api = createBlobApi(async (path, init) => {
    const response = await reach(path, init);
    if (!response.ok) throw new WorkspaceRequestError('Request failed', response.status);
    return response;
  });
  const queue = new BlobUploadQueue({ store, workspaceId: W, upload: (hash, blob) => api.uploadBlob(W, hash, blob), isOwner: () => true, lock: null, channel: null, rescanMs: 1e9 });
  const upload = pictureUpload({ putBlob: (file) => store.putBlob(file), enqueue: (hash) => queue.enqueue(hash), maxBytes: 1 << 20 });
  return { upload, queue };
}

const onServer = (hash: string) => server.state.blobs.get(`${W}/${hash}`);

describe('header pictures against the server', () => {
  // Covers and icons live in the workspace's tree, which every member reads, so they stay plain files.
  it.each([
    ['a cover', COVER_MAX_SIDE],
    ['an icon', ICON_MAX_SIDE],
  ])('%s arrives as the picture itself, queued from the store', async (_case, maxSide) => {
    const { upload, queue } = await pageUpload();
    const ref = parseBlobRef(await upload(new Blob([GIF], { type: 'image/gif' }), maxSide))!;
    expect(ref.sealed).toBe(false);
    await queue.idle();
    const stored = onServer(ref.hash)!;
    expect(stored).toMatchObject({ type: 'image/gif', sealed: null });
    expect(new Uint8Array(stored.bytes)).toEqual(GIF);
    queue.destroy();
  });
});
