// The server's side of a workspace's keys: one view of everything the caller may know, and the three writes. The
// server holds only sealed records and grants; every answer is checked for shape here and trusted for nothing else.
import { apiFetch, jsonBody } from '../../session/connection';
import { WorkspaceRequestError } from '../../session/errors';
import { E2eeError } from '../e2ee-core';

export interface ListedKey {
  id: string;
  publicKey: string;
  fingerprint: string;
}

export interface WaitingMember extends ListedKey {
  name: string;
}

export interface ViewGrant {
  epoch: number;
  wrappedKey: string;
  ephemeralPublic: string;
  grantedBy?: string;
  granterPublicKey?: string;
}

export interface ViewEpoch {
  epoch: number;
  chain?: string;
  roster: string;
}

export interface ViewAdmission {
  epoch: number;
  userId: string;
  record: string;
}

export interface WorkspaceE2eeView {
  currentEpoch: number;
  keyholders: string[];
  keyholderKeys: ListedKey[];
  waiting: WaitingMember[];
  rotationNeeded: boolean;
  grants: ViewGrant[];
  epochs: ViewEpoch[];
  admissions: ViewAdmission[];
  anchor: string | null;
  unsealing: string[];
}

export interface NewGrant {
  userId: string;
  publicKey: string;
  wrappedKey: string;
  ephemeralPublic: string;
}

export interface StartEpochBody {
  epoch: number;
  grants: NewGrant[];
  granterPublicKey: string;
  chain: string | null;
  roster: string;
}

export interface AddGrantsBody {
  grants: (NewGrant & { epoch: number })[];
  granterPublicKey: string;
  admissions: ViewAdmission[];
}

export interface WorkspaceE2eeCalls {
  getWorkspaceE2ee(): Promise<WorkspaceE2eeView>;
  /** Refused with "EPOCH_CONFLICT" when someone started that epoch first. */
  startEpoch(body: StartEpochBody): Promise<void>;
  addGrants(body: AddGrantsBody): Promise<{ added: number }>;
  /** Refused with "ANCHOR_EXISTS" when an anchor is already stored. */
  putAnchor(record: string): Promise<void>;
}

export type ApiFetch = (path: string, init?: RequestInit) => Promise<Response>;

export const isServerCode = (error: unknown, code: string): boolean => error instanceof WorkspaceRequestError && error.code === code;

const isText = (value: unknown): value is string => typeof value === 'string';
const isEpoch = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function list<T>(value: unknown, item: (entry: Record<string, unknown>) => T | null): T[] {
  if (!Array.isArray(value)) throw new E2eeError('bad-format', 'Invalid key view');
  return value.map((entry) => {
    const read = isObject(entry) ? item(entry) : null;
    if (read === null) throw new E2eeError('bad-format', 'Invalid key view');
    return read;
  });
}

function textList(value: unknown): string[] {
  if (!Array.isArray(value) || !value.every(isText)) throw new E2eeError('bad-format', 'Invalid key view');
  return value;
}

const listedKey = (e: Record<string, unknown>): ListedKey | null =>
  isText(e.id) && isText(e.publicKey) ? { id: e.id, publicKey: e.publicKey, fingerprint: isText(e.fingerprint) ? e.fingerprint : '' } : null;

/** The view as this client reads it; a field of the wrong kind refuses the whole answer. */
export function readWorkspaceE2eeView(raw: unknown): WorkspaceE2eeView {
  if (!isObject(raw) || !isEpoch(raw.currentEpoch)) throw new E2eeError('bad-format', 'Invalid key view');
  return {
    currentEpoch: raw.currentEpoch,
    keyholders: textList(raw.keyholders ?? []),
    keyholderKeys: list(raw.keyholderKeys ?? [], listedKey),
    waiting: list(raw.waiting ?? [], (e) => {
      const key = listedKey(e);
      return key ? { ...key, name: isText(e.name) ? e.name : '' } : null;
    }),
    rotationNeeded: raw.rotationNeeded === true,
    grants: list(raw.grants ?? [], (e) =>
      isEpoch(e.epoch) && e.epoch > 0 && isText(e.wrappedKey) && isText(e.ephemeralPublic)
        ? {
            epoch: e.epoch,
            wrappedKey: e.wrappedKey,
            ephemeralPublic: e.ephemeralPublic,
            ...(isText(e.grantedBy) && e.grantedBy ? { grantedBy: e.grantedBy } : {}),
            ...(isText(e.granterPublicKey) && e.granterPublicKey ? { granterPublicKey: e.granterPublicKey } : {}),
          }
        : null,
    ),
    epochs: list(raw.epochs ?? [], (e) =>
      isEpoch(e.epoch) && e.epoch > 0 && isText(e.roster) ? { epoch: e.epoch, roster: e.roster, ...(isText(e.chain) ? { chain: e.chain } : {}) } : null,
    ),
    admissions: list(raw.admissions ?? [], (e) =>
      isEpoch(e.epoch) && e.epoch > 0 && isText(e.userId) && isText(e.record) ? { epoch: e.epoch, userId: e.userId, record: e.record } : null,
    ),
    anchor: isText(raw.anchor) ? raw.anchor : null,
    unsealing: textList(raw.unsealing ?? []),
  };
}

/** The calls of one workspace; `fetcher` is the application's `apiFetch` unless a test speaks for a device. */
export function workspaceE2eeCalls(workspaceId: string, fetcher: ApiFetch = apiFetch): WorkspaceE2eeCalls {
  const base = `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/e2ee`;
  return {
    async getWorkspaceE2ee() {
      const response = await fetcher(base);
      return readWorkspaceE2eeView(await response.json().catch(() => null));
    },
    async startEpoch(body) {
      await fetcher(base + '/epochs', { method: 'POST', ...jsonBody(body) });
    },
    async addGrants(body) {
      const raw = (await (await fetcher(base + '/grants', { method: 'POST', ...jsonBody(body) })).json().catch(() => null)) as { added?: unknown } | null;
      return { added: typeof raw?.added === 'number' ? raw.added : 0 };
    },
    async putAnchor(record) {
      await fetcher(base + '/anchor', { method: 'PUT', ...jsonBody({ record }) });
    },
  };
}
