import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { parseBlobRef, SEALED_MIME } from '../../model/blob-ref';
import { MemoryStore } from '../../store/memory/memory-store';
import { createBlobApi } from '../../files/blob-http';
import { BlobUploadQueue } from '../../files/upload-queue';
import { fetchAs, signUpOnTestServer } from '../../testing/test-server-people';
import { keyringSealer, openSealedFile } from '../../sync/sealed/sealed-files';
import { FakeKeyring, newKey } from '../../sync/sealed/testing/bridge-fixture';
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
async function pageUpload(sealed: boolean, keyring: FakeKeyring) {
  const store = new MemoryStore();
  const reach = fetchAs(server, token);
  const api = createBlobApi(async (path, init) => {
    const response = await reach(path, init);
    if (!response.ok) throw new WorkspaceRequestError('Request failed', response.status);
    return response;
  });
  const queue = new BlobUploadQueue({ store, workspaceId: W, upload: (hash, blob) => api.uploadBlob(W, hash, blob), isOwner: () => true, lock: null, channel: null, rescanMs: 1e9 });
  const upload = pictureUpload({ putBlob: (file) => store.putBlob(file), enqueue: (hash) => queue.enqueue(hash), maxBytes: 1 << 20, sealed, sealer: keyringSealer(keyring) });
  return { upload, queue };
}

const onServer = (hash: string) => server.state.blobs.get(`${W}/${hash}`);

describe('header pictures against the server', () => {
  it.each([
    ['a cover', COVER_MAX_SIDE],
    ['an icon', ICON_MAX_SIDE],
  ])('%s uploaded in an encrypted page arrives sealed', async (_case, maxSide) => {
    const keyring = new FakeKeyring();
    keyring.keys.set(1, await newKey());
    const { upload, queue } = await pageUpload(true, keyring);
    const src = await upload(new Blob([GIF], { type: 'image/gif' }), maxSide);
    const ref = parseBlobRef(src)!;
    expect(ref.sealed).toBe(true);
    await queue.idle();
    const stored = onServer(ref.hash)!;
    expect(stored).toMatchObject({ type: SEALED_MIME, sealed: '1' });
    expect(Buffer.from(stored.bytes).includes(Buffer.from('picture'))).toBe(false);
    const opened = await openSealedFile(new Blob([new Uint8Array(stored.bytes)]), keyring);
    expect(new Uint8Array(await opened.arrayBuffer())).toEqual(GIF);
    queue.destroy();
  });

  it('a cover of a plain page arrives as the picture itself', async () => {
    const { upload, queue } = await pageUpload(false, new FakeKeyring());
    const ref = parseBlobRef(await upload(new Blob([GIF], { type: 'image/gif' }), COVER_MAX_SIDE))!;
    expect(ref.sealed).toBe(false);
    await queue.idle();
    expect(onServer(ref.hash)).toMatchObject({ type: 'image/gif', sealed: null });
    queue.destroy();
  });

  it('refuses a cover in an encrypted page while the keys are locked, storing nothing', async () => {
    const { upload, queue } = await pageUpload(true, new FakeKeyring());
    const before = server.state.blobs.size;
    await expect(upload(new Blob([GIF], { type: 'image/gif' }), COVER_MAX_SIDE)).rejects.toThrow('Encrypted files are locked on this device. Unlock them, then try again.');
    await queue.idle();
    expect(server.state.blobs.size).toBe(before);
    queue.destroy();
  });
});
