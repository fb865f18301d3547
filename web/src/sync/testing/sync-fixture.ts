// Sync clients against the real test server in Node: each with its own store, document manager and connection, a
// network and visibility that the test switches, and the manual clock of manual-clock.ts.
import WebSocket from 'ws';
import { startTestServer, type TestServer } from '../../../../tests/server/index.mjs';
import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { FakeStore } from '../../documents/testing/fake-store';
import type { ServerDocPage } from '../background-pass';
import { createSyncConnection, isSyncOrigin, type SyncConnection, type SyncConnectionOptions } from '../sync-connection';
import type { SyncEnv, SyncEnvEvent } from '../sync-env';
import { lockHub } from './lock-hub';

export { ManualClock } from './manual-clock';

export class SyncStore extends FakeStore {
  async listDocs(prefix: string): Promise<string[]> {
    return [...this.docs.keys()].filter((name) => name.startsWith(prefix));
  }
}

export class SwitchEnv implements SyncEnv {
  online = true;
  visible = true;
  private listeners = new Set<(event: SyncEnvEvent) => void>();
  isOnline = () => this.online;
  isVisible = () => this.visible;
  subscribe(listener: (event: SyncEnvEvent) => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  set(event: SyncEnvEvent): void {
    if (event === 'online' || event === 'offline') this.online = event === 'online';
    else this.visible = event === 'visible';
    this.listeners.forEach((listener) => listener(event));
  }
}

class RequestError extends Error {
  constructor(readonly status: number) {
    super('Request failed (' + status + ')');
  }
}

export interface SyncWorld {
  server: TestServer;
  workspaceId: string;
  signUp(email: string): Promise<{ userId: string; token: string }>;
  addMember(userId: string, role: string): void;
  client(user: { token: string }, options?: Partial<SyncConnectionOptions> & { store?: SyncStore }): SyncClient;
  close(): Promise<void>;
}

export interface SyncClient {
  store: SyncStore;
  docs: DocManager;
  sync: SyncConnection;
  env: SwitchEnv;
  destroy(): void;
}

export async function startSyncWorld(): Promise<SyncWorld> {
  const server = await startTestServer({ tls: false });
  const workspaceId = 'w' + Math.random().toString(36).slice(2, 8);
  const clients: SyncClient[] = [];
  const call = async (token: string, path: string, init: RequestInit = {}) => {
    const response = await fetch(server.url + path, { ...init, headers: { authorization: 'Bearer ' + token, 'content-type': 'application/json' } });
    if (!response.ok) throw new RequestError(response.status);
    return response.json();
  };
  const world: SyncWorld = {
    server,
    workspaceId,
    async signUp(email) {
      const response = await fetch(server.url + '/api/v1/auth/sign-up/email', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ name: email.split('@')[0], email, password: 'long-enough-pw' }),
      });
      const token = response.headers.get('set-auth-token')!;
      const userId = server.state.users.find((user) => user.email === email)!.id;
      if (!server.state.workspaces.some((w) => w.id === workspaceId)) {
        server.state.workspaces.push({ id: workspaceId, name: 'Synced', ownerId: userId, members: [{ userId, role: 'owner' }], createdAt: '', files: [] });
      }
      return { userId, token };
    },
    addMember(userId, role) {
      server.state.workspaces.find((w) => w.id === workspaceId)!.members.push({ userId, role });
    },
    client(user, options = {}) {
      const store = options.store ?? new SyncStore();
      const docs = createDocManager({ store, workspaceId, createChannel: () => null, lifecycle: false, isRemoteOrigin: isSyncOrigin });
      const env = options.env instanceof SwitchEnv ? options.env : new SwitchEnv();
      const sync = createSyncConnection({
        docs,
        store,
        workspaceId,
        url: server.url.replace(/^http/, 'ws') + '/api/sync',
        getTicket: async () => ((await call(user.token, '/api/v1/sync/ticket', { method: 'POST', body: JSON.stringify({ contentVersion: 6 }) })) as { ticket: string }).ticket,
        listServerDocs: (since, cursor) => {
          const query = new URLSearchParams();
          if (since !== undefined) query.set('since', since);
          if (cursor !== undefined) query.set('cursor', cursor);
          return call(user.token, `/api/v1/workspaces/${workspaceId}/docs?${query}`) as Promise<ServerDocPage>;
        },
        isOwner: () => true,
        onOwnerChange: () => () => undefined,
        withLock: lockHub(),
        WebSocketPolyfill: WebSocket,
        ...options,
        env,
      });
      const client: SyncClient = {
        store,
        docs,
        sync,
        env,
        destroy() {
          sync.destroy();
          docs.destroy();
        },
      };
      clients.push(client);
      return client;
    },
    async close() {
      clients.forEach((client) => client.destroy());
      await server.close();
    },
  };
  return world;
}
