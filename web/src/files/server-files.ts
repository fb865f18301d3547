// The workspace's files on the server (one page of the list at a time, and deletion), and the texts of the
// storage settings' files section for them and for this device's own blobs.
import { apiFetch } from '../session/connection';
import { WorkspaceRequestError } from '../session/errors';
import type { BlobStats } from '../store/protocol';
import { formatByteSize } from '../ui/byte-size';
import type { ApiRequest } from './blob-http';

export interface ServerFile {
  hash: string;
  mime: string;
  size: number;
  createdAt: string;
  /** Since when no page uses it; null while one does. */
  unreferencedAt: string | null;
  deleteAfter?: string;
}

export interface FileTotals {
  count: number;
  bytes: number;
  unused: number;
  unusedBytes: number;
}

export interface ServerFilePage {
  files: ServerFile[];
  nextCursor: string | null;
  totals: FileTotals | null;
}

const filesPath = (workspaceId: string) => `/api/v1/workspaces/${encodeURIComponent(workspaceId)}/files`;

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0);

function readFile(raw: unknown): ServerFile | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const hash = text(r.hash);
  if (!hash) return null;
  const file: ServerFile = { hash, mime: text(r.mime) ?? '', size: count(r.size), createdAt: text(r.createdAt) ?? '', unreferencedAt: text(r.unreferencedAt) };
  const deleteAfter = text(r.deleteAfter);
  if (deleteAfter) file.deleteAfter = deleteAfter;
  return file;
}

function readTotals(raw: unknown): FileTotals | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  return { count: count(r.count), bytes: count(r.bytes), unused: count(r.unused), unusedBytes: count(r.unusedBytes) };
}

export interface ServerFilesApi {
  listFiles(workspaceId: string, cursor?: string | null): Promise<ServerFilePage>;
  /** The bytes the server freed. */
  deleteFile(workspaceId: string, hash: string): Promise<number>;
}

export function createServerFilesApi(request: ApiRequest = apiFetch): ServerFilesApi {
  return {
    async listFiles(workspaceId, cursor) {
      const query = cursor ? `?cursor=${encodeURIComponent(cursor)}` : '';
      const body = (await (await request(filesPath(workspaceId) + query)).json()) as Record<string, unknown> | null;
      const files = Array.isArray(body?.files) ? body.files.map(readFile).filter((f): f is ServerFile => f !== null) : [];
      return { files, nextCursor: text(body?.nextCursor) || null, totals: readTotals(body?.totals) };
    },
    async deleteFile(workspaceId, hash) {
      const path = `${filesPath(workspaceId)}/${encodeURIComponent(hash)}/delete`;
      const body = (await (await request(path, { method: 'POST' })).json().catch(() => null)) as Record<string, unknown> | null;
      return count(body?.size);
    },
  };
}

export const SCAN_FAILED_TEXT = "Couldn't check every page, so nothing was deleted. Try again later.";

const DELETE_ERRORS: Record<string, string> = {
  STILL_USED: 'A page still uses this file. Remove it from the page first.',
  SCAN_FAILED: SCAN_FAILED_TEXT,
  NOT_FOUND: 'This file is already gone.',
  FORBIDDEN: 'Only owners and admins can delete files.',
};

export function deleteErrorText(failure: unknown): string {
  if (failure instanceof WorkspaceRequestError) {
    if (failure.status === 0) return "Can't reach the server. Check your connection and try again.";
    if (failure.code && DELETE_ERRORS[failure.code]) return DELETE_ERRORS[failure.code];
  }
  return 'Something went wrong. Try again.';
}

const files = (n: number) => `${n} ${n === 1 ? 'file' : 'files'}`;
const unusedPart = (t: { unused: number; unusedBytes: number }) => (t.unused > 0 ? ` · ${t.unused} unused (${formatByteSize(t.unusedBytes)})` : '');

/** Day, short month and year in the interface's locale. */
export const fileDate = (ms: number) => new Date(ms).toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' });

export function deviceLine(stats: BlobStats, formatDate: (ms: number) => string = fileDate): string {
  let line = `This device: ${files(stats.count)}, ${formatByteSize(stats.bytes)}${unusedPart(stats)}`;
  if (stats.nextDeleteAt !== null) line += `, first deleted after ${formatDate(stats.nextDeleteAt)}`;
  return line;
}

export const DEVICE_NOTE = 'Files no page on this device uses are deleted 30 days later, or 7 days once the server has them. Checked once a day.';
export const SERVER_NOTE = 'Files no page uses are deleted 30 days after they were last used. Checked once a day.';

export const serverSummary = (totals: FileTotals | null) =>
  totals ? `${files(totals.count)}, ${formatByteSize(totals.bytes)} on the server${unusedPart(totals)}` : 'Files on the server';

export function fileUseText(file: ServerFile, formatDate: (ms: number) => string = fileDate): string {
  if (file.unreferencedAt === null) return 'In use';
  return file.deleteAfter ? `Unused · deleted after ${formatDate(Date.parse(file.deleteAfter))}` : 'Unused';
}

/** What "Free now" ends with: the run's result and the statistics read after it. */
export function freeNowText(result: unknown, after: BlobStats | null): string {
  const r = result as { status?: unknown; deleted?: unknown; freedBytes?: unknown } | null;
  if (!r || r.status !== 'ok' || typeof r.deleted !== 'number') return SCAN_FAILED_TEXT;
  if (r.deleted > 0) return `Freed ${formatByteSize(count(r.freedBytes))}`;
  return after !== null && after.unused === 0 ? 'Nothing to free: every file here is in use.' : "Nothing to free: unused files here aren't on a server yet.";
}
