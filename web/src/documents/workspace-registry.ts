// The local user of this device and the workspaces stored here, kept in the store's `meta` table ("local_user" and
// "workspaces"). Every change reads and writes the whole list inside the Web Lock "quillbranch:identity", so tabs
// changing the list at the same moment never drop each other's entries.
import { IDENTITY_LOCK } from '../model/names/lock-names';
import { LOCAL_USER_KEY, WORKSPACES_KEY } from '../model/names/meta-keys';
import { newId } from '../model/new-id';
import type { MetaStore } from './store-port';

export interface LocalUser {
  id: string;
  name: string;
}

export interface LocalWorkspace {
  id: string;
  name: string;
  createdAt: number;
  /** Synced with a server; accountId, role and removed exist only together with it. */
  server?: true;
  accountId?: string;
  role?: string;
  /** The user lost access on the server. */
  removed?: true;
}

export interface WorkspaceInput {
  id: string;
  name: string;
  createdAt?: number;
  server?: boolean;
  accountId?: string;
  role?: string;
}

export type WithLock = <T>(name: string, work: () => Promise<T>) => Promise<T>;

export interface WorkspaceRegistryOptions {
  withLock?: WithLock;
  now?: () => number;
}

export interface WorkspaceRegistry {
  ensureLocalUser(): Promise<LocalUser>;
  listWorkspaces(): Promise<LocalWorkspace[]>;
  createWorkspace(name: string): Promise<LocalWorkspace>;
  addWorkspace(input: WorkspaceInput): Promise<LocalWorkspace>;
  setServer(id: string, link: { accountId: string } | null): Promise<void>;
  setAccess(id: string, access: { role?: string; removed?: boolean }): Promise<void>;
  removeWorkspaces(ids: string[]): Promise<void>;
  renameWorkspace(id: string, name: string): Promise<void>;
}


/** The browser's Web Lock; without Web Locks the work runs unguarded. */
export const browserLock: WithLock = (name, work) => {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (!locks) return work();
  return locks.request(name, work) as Promise<Awaited<ReturnType<typeof work>>>;
};

function requiredName(name: unknown): string {
  const trimmed = typeof name === 'string' ? name.trim() : '';
  if (!trimmed) throw new Error('Workspace name is required');
  return trimmed;
}

function isLocalUser(value: unknown): value is LocalUser {
  const user = value as LocalUser | null;
  return typeof user === 'object' && user !== null && typeof user.id === 'string' && typeof user.name === 'string';
}

function withServer(
  base: { id: string; name: string; createdAt: number },
  server: boolean,
  accountId?: string,
  role?: string,
  removed?: boolean,
): LocalWorkspace {
  if (!server) return { ...base };
  const entry: LocalWorkspace = { ...base, server: true };
  if (accountId !== undefined) entry.accountId = accountId;
  if (role !== undefined) entry.role = role;
  if (removed) entry.removed = true;
  return entry;
}

export function createWorkspaceRegistry(store: MetaStore, options: WorkspaceRegistryOptions = {}): WorkspaceRegistry {
  const withLock = options.withLock ?? browserLock;
  const now = options.now ?? Date.now;
  let localUser: Promise<LocalUser> | null = null;

  async function readList(): Promise<LocalWorkspace[]> {
    const list = await store.getMeta<LocalWorkspace[]>(WORKSPACES_KEY);
    return Array.isArray(list) ? list : [];
  }

  /** Read-modify-write of the list under the lock; `change` returns the new list, or null to write nothing. */
  function changeList<T>(change: (list: LocalWorkspace[]) => { list: LocalWorkspace[] | null; result: T }): Promise<T> {
    return withLock(IDENTITY_LOCK, async () => {
      const { list, result } = change(await readList());
      if (list) await store.setMeta(WORKSPACES_KEY, list);
      return result;
    });
  }

  function updateEntry(id: string, update: (entry: LocalWorkspace) => LocalWorkspace | null): Promise<void> {
    return changeList((list) => {
      const index = list.findIndex((entry) => entry.id === id);
      const next = index < 0 ? null : update(list[index]);
      if (!next) return { list: null, result: undefined };
      const copy = list.slice();
      copy[index] = next;
      return { list: copy, result: undefined };
    });
  }

  return {
    ensureLocalUser() {
      localUser ??= withLock(IDENTITY_LOCK, async () => {
        const stored = await store.getMeta(LOCAL_USER_KEY);
        if (isLocalUser(stored)) return stored;
        const user: LocalUser = { id: newId(), name: 'Me' };
        await store.setMeta(LOCAL_USER_KEY, user);
        return user;
      }).catch((error: unknown) => {
        localUser = null;
        throw error;
      });
      return localUser;
    },

    listWorkspaces: readList,

    async createWorkspace(name) {
      const trimmed = requiredName(name);
      const entry: LocalWorkspace = { id: newId(), name: trimmed, createdAt: now() };
      return changeList((list) => ({ list: [...list, entry], result: entry }));
    },

    async addWorkspace(input) {
      if (typeof input.id !== 'string' || input.id.trim() === '') throw new Error('Workspace id is required');
      const name = requiredName(input.name);
      return changeList((list) => {
        const index = list.findIndex((entry) => entry.id === input.id);
        const existing = index >= 0 ? list[index] : undefined;
        const server = input.server ?? existing?.server ?? false;
        const entry = withServer(
          { id: input.id, name, createdAt: existing?.createdAt ?? input.createdAt ?? now() },
          server,
          input.accountId ?? existing?.accountId,
          input.role ?? existing?.role,
          existing?.removed,
        );
        const copy = list.slice();
        if (index >= 0) copy[index] = entry;
        else copy.push(entry);
        return { list: copy, result: entry };
      });
    },

    setServer(id, link) {
      return updateEntry(id, (entry) =>
        withServer({ id: entry.id, name: entry.name, createdAt: entry.createdAt }, link !== null, link?.accountId),
      );
    },

    setAccess(id, access) {
      return updateEntry(id, (entry) => {
        const role = access.role !== undefined ? access.role : entry.role;
        const removed = access.removed !== undefined ? access.removed : entry.removed === true;
        if (role === entry.role && removed === (entry.removed === true)) return null;
        const next: LocalWorkspace = { ...entry };
        if (role === undefined) delete next.role;
        else next.role = role;
        if (removed) next.removed = true;
        else delete next.removed;
        return next;
      });
    },

    removeWorkspaces(ids) {
      const drop = new Set(ids);
      return changeList((list) => {
        const kept = list.filter((entry) => !drop.has(entry.id));
        return { list: kept.length === list.length ? null : kept, result: undefined };
      });
    },

    async renameWorkspace(id, name) {
      const trimmed = requiredName(name);
      return updateEntry(id, (entry) => ({ ...entry, name: trimmed }));
    },
  };
}
