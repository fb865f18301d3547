// The intention to upload a local workspace once the person has signed in, carried through sign-in in
// localStorage: {workspaceId, at}. It lasts seven days; anything else reads as no pending upload.
import { PENDING_UPLOAD_KEY } from '../model/names/storage-keys';

export const PENDING_UPLOAD_TTL_MS = 604_800_000;

export interface PendingUpload {
  workspaceId: string;
  at: number;
}

export function readPendingUpload(now = Date.now()): PendingUpload | null {
  let value: unknown;
  try {
    const text = localStorage.getItem(PENDING_UPLOAD_KEY);
    if (!text) return null;
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const record = value as Partial<PendingUpload> | null;
  if (typeof record !== 'object' || record === null) return null;
  if (typeof record.workspaceId !== 'string' || record.workspaceId === '' || typeof record.at !== 'number') return null;
  if (!(now - record.at < PENDING_UPLOAD_TTL_MS) || record.at > now) return null;
  return { workspaceId: record.workspaceId, at: record.at };
}

export function rememberPendingUpload(workspaceId: string, now = Date.now()): void {
  try {
    localStorage.setItem(PENDING_UPLOAD_KEY, JSON.stringify({ workspaceId, at: now }));
  } catch {
    // storage blocked: the person is asked again after signing in
  }
}

export function clearPendingUpload(): void {
  try {
    localStorage.removeItem(PENDING_UPLOAD_KEY);
  } catch {
    // storage blocked: nothing was kept either
  }
}
