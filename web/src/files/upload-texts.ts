// What the upload queue's state reads as, in the sync status line and the storage settings.
import type { AttemptRecord, FailedRecord, Paused, QueueCounts } from './upload-queue';

const MIB = 1048576;
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function pausedText(paused: Paused): string {
  const reason =
    paused.code === 'QUOTA_EXCEEDED'
      ? 'storage full'
      : paused.status === 403
        ? "you can't add files to this workspace"
        : 'the server is not taking files right now';
  return `Uploads are paused: ${reason}`;
}

export const retryingText = (n: number) => `${n} ${plural(n, 'upload', 'uploads')} failing`;
export const refusedText = (n: number) => `${n} ${plural(n, 'file', 'files')} couldn't upload`;
export const uploadingText = (n: number) => `Uploading ${n} ${plural(n, 'file', 'files')}…`;
export const triedText = (n: number) => `Tried ${n} ${plural(n, 'time', 'times')}`;

/** Why a file is being retried; null when the server could not be reached. */
export function retryReason(record: Pick<AttemptRecord, 'status' | 'code'>): string | null {
  if (record.status === 0) return null;
  if (record.code === 'STORAGE_UNAVAILABLE') return "The server's file storage isn't working";
  if (record.status === 429) return 'Server busy';
  if (record.status >= 500) return `Server error (${record.status})`;
  return `The server answered ${record.status}`;
}

export function refusalReason(record: Pick<FailedRecord, 'status'>, uploadLimit: number): string {
  if (record.status === 413) return `Too large for this server (limit ${Math.round(uploadLimit / MIB)} MB)`;
  if (record.status === 415) return 'This server only accepts images';
  return 'The server refused this file';
}

/** The upload part of the sync status line, or null when uploads have nothing to say. */
export function uploadStatusLine(paused: Paused | null, counts: QueueCounts): string | null {
  if (paused) return paused.code === 'QUOTA_EXCEEDED' ? 'Uploads paused: storage full' : 'Uploads paused';
  if (counts.retrying > 0) return retryingText(counts.retrying + counts.failed);
  if (counts.failed > 0) return refusedText(counts.failed);
  if (counts.uploading > 0) return uploadingText(counts.uploading);
  return null;
}

const EXTENSIONS: Record<string, string> = {
  'image/jpeg': 'jpg', 'image/png': 'png', 'image/webp': 'webp', 'image/gif': 'gif', 'image/avif': 'avif',
  'image/heic': 'heic', 'image/svg+xml': 'svg', 'application/pdf': 'pdf', 'application/zip': 'zip', 'text/plain': 'txt',
};

export function downloadExtension(type: string): string {
  if (EXTENSIONS[type]) return EXTENSIONS[type];
  const subtype = type.split('/')[1] ?? '';
  return /^[a-z0-9]{1,8}$/.test(subtype) ? subtype : 'bin';
}

const KINDS: Record<string, string> = {
  'image/png': 'PNG image', 'image/jpeg': 'JPEG image', 'image/webp': 'WebP image', 'image/gif': 'GIF image',
  'image/svg+xml': 'SVG image', 'application/pdf': 'PDF document', 'application/zip': 'ZIP archive', 'text/plain': 'Text file',
};

export function kindLabel(type: string): string {
  if (KINDS[type]) return KINDS[type];
  if (type.startsWith('image/')) return 'Image';
  return type || 'File';
}

/** The name a refused upload is saved under. */
export const refusedFileName = (hash: string, type: string) => `${hash.slice(0, 8)}.${downloadExtension(type)}`;
