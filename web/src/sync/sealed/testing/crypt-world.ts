// Encrypting and decrypting against the real test server: sync clients whose connections carry a keyring, and
// the context the page operations take, with files kept in memory and uploaded to the server.
import * as Y from 'yjs';
import { sha256Hex, SEALED_MIME } from '../../../model/blob-ref';
import { WorkspaceRequestError } from '../../../session/errors';
import { startSyncWorld, type SyncClient, type SyncWorld } from '../../testing/sync-fixture';
import type { DecryptContext } from '../decrypt-targets';
import type { EncryptContext } from '../encrypt-targets';
import { sealedCalls } from '../sealed-calls';
import { openSealedFile } from '../sealed-files';
import { FakeKeyring } from './bridge-fixture';

export interface CryptClient extends SyncClient {
  keyring: FakeKeyring;
  index: Y.Doc;
  files: Map<string, Blob>;
  ctx: EncryptContext & DecryptContext;
  name(kind: 'page' | 'db' | 'epage' | 'edb', id: string): string;
}

export interface CryptWorld extends SyncWorld {
  cryptClient(user: { token: string }, keyring: FakeKeyring): Promise<CryptClient>;
}

export async function startCryptWorld(): Promise<CryptWorld> {
  const world = await startSyncWorld();
  const { server, workspaceId } = world;
  const request = (token: string) => async (path: string, init: RequestInit = {}) => {
    const response = await fetch(server.url + path, { ...init, headers: { ...(init.headers as Record<string, string>), authorization: 'Bearer ' + token } });
    if (response.ok) return response;
    const body = (await response.json().catch(() => ({}))) as { error?: { code?: string; message?: string } };
    throw new WorkspaceRequestError(body.error?.message ?? 'Request failed', response.status, body.error?.code);
  };
  return Object.assign(world, {
    async cryptClient(user: { token: string }, keyring: FakeKeyring): Promise<CryptClient> {
      const client = world.client(user, { sealedKeys: keyring, isLocked: async () => false });
      const index = (await client.docs.openIndex()).doc;
      await client.sync.whenSynced(`ws:${workspaceId}:index`, 10_000);
      const files = new Map<string, Blob>();
      const api = request(user.token);
      const blobPath = (hash: string) => `/api/v1/workspaces/${workspaceId}/blobs/${hash}`;
      const ctx: EncryptContext & DecryptContext = {
        workspaceId,
        index,
        docs: client.docs,
        whenSynced: (name, ms) => client.sync.whenConfirmed(name, ms),
        store: client.store,
        sealed: client.sync.sealed,
        files: {
          async load(hash) {
            const held = files.get(hash);
            if (held) return held;
            const response = await api(blobPath(hash)).catch(() => null);
            if (!response) return null;
            const bytes = new Uint8Array(await response.arrayBuffer());
            if ((await sha256Hex(bytes)) !== hash) return null;
            return new Blob([bytes], { type: response.headers.get('content-type') ?? '' });
          },
          async keep(file) {
            const hash = await sha256Hex(new Uint8Array(await file.arrayBuffer()));
            files.set(hash, file);
            return hash;
          },
          async upload(hash, file) {
            const headers: Record<string, string> = { 'content-type': file.type || 'application/octet-stream' };
            if (file.type === SEALED_MIME) headers['x-norvane-sealed'] = '1';
            await api(blobPath(hash), { method: 'PUT', body: new Uint8Array(await file.arrayBuffer()), headers });
          },
          open: (file) => openSealedFile(file, keyring),
        },
        ensureEpoch: async () => {
          const current = await keyring.current();
          if (!current) throw new Error('Unlock encrypted pages first.');
          return current;
        },
        canOpen: async () => (await keyring.current()) !== null,
        ...sealedCalls(workspaceId, api),
      };
      return Object.assign(client, { keyring, index, files, ctx, name: (kind: string, id: string) => `ws:${workspaceId}:${kind}:${id}` });
    },
  });
}

/** Adds a node to the index, as the page tree would. */
export function addNode(index: Y.Doc, id: string, options: { kind?: 'page' | 'database' | 'folder'; parentId?: string | null; encrypted?: boolean; trashed?: boolean; title?: string } = {}): void {
  const node = new Y.Map<unknown>();
  node.set('kind', options.kind ?? 'page');
  node.set('title', options.title ?? id);
  node.set('parentId', options.parentId ?? null);
  node.set('order', 'a0');
  if (options.encrypted) node.set('encrypted', true);
  if (options.trashed) node.set('trashedAt', 1);
  index.getMap('nodes').set(id, node);
}
