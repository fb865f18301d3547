// The rules behind the image, attachment and bookmark views, kept apart from the DOM so each can be checked alone:
// which addresses a block takes, how its width moves, what a saved image is called and what a file's state reads.

import { cleanAttachmentName } from '../schema/attributes';
import type { FileStatus } from '../core/editor-context';
import { isBookmarkAddress } from '../menus/link-address';

export const INVALID_ADDRESS = 'Enter a valid web address (https://…).';

/** An address typed into an image or bookmark block: http or https with a dotted host, or "localhost". */
export const isTypedWebAddress = (raw: string): boolean => isBookmarkAddress(raw.trim());

/** What a bookmark shows without a title: its host without a leading "www.". */
export function bookmarkHost(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./i, '');
  } catch {
    return url;
  }
}

export const MIN_IMAGE_WIDTH = 20;
export const WIDTH_ARROW_STEP = 5;

/** A width in percent as stored: whole, at least 20; 100 or more is the full column, stored as null. */
export function storedWidth(percent: number): number | null {
  if (!Number.isFinite(percent)) return null;
  const whole = Math.round(percent);
  if (whole >= 100) return null;
  return Math.max(MIN_IMAGE_WIDTH, whole);
}

/** The width shown for a stored one. */
export function shownWidth(stored: unknown): number {
  return typeof stored === 'number' && Number.isFinite(stored) ? Math.min(100, Math.max(MIN_IMAGE_WIDTH, stored)) : 100;
}

/** A handle dragged by `dx` pixels: both sides move, so the width changes by twice the movement. */
export function draggedWidth(start: number, dx: number, columnPx: number, side: 'left' | 'right'): number | null {
  if (columnPx <= 0) return storedWidth(start);
  const grow = side === 'right' ? dx : -dx;
  return storedWidth(start + (200 * grow) / columnPx);
}

/** ArrowLeft narrows by 5, ArrowRight widens by 5; other keys leave the width alone (undefined). */
export function arrowWidth(stored: unknown, key: string): number | null | undefined {
  if (key !== 'ArrowLeft' && key !== 'ArrowRight') return undefined;
  return storedWidth(shownWidth(stored) + (key === 'ArrowRight' ? WIDTH_ARROW_STEP : -WIDTH_ARROW_STEP));
}

export const NOT_AN_IMAGE = "This file isn't an image. Nothing was saved.";

const IMAGE_EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'image/avif': 'avif',
};

/** The name an image is saved under, from its alt text and its sniffed type; null when it is no image. */
export function imageSaveName(alt: string, mime: string): string | null {
  const extension = IMAGE_EXTENSIONS[mime];
  if (!extension) return null;
  const bare = alt
    .replace(/[/\\:]/g, '')
    .trim()
    .replace(/\.[^.\s]{1,5}$/, '')
    .trim();
  const base = bare === '' ? 'image' : cleanAttachmentName(bare);
  return base + '.' + extension;
}

/** The alt text a picked or dropped file gives an image: its name without the extension. */
export function altFromFileName(name: string): string {
  return name.replace(/\.[^.\s]{1,5}$/, '').trim();
}

export type FileAction = 'retry-now' | 'retry' | 'settings' | 'open-settings' | 'remove-local';

export const FILE_ACTION_LABELS: Record<FileAction, string> = {
  'retry-now': 'Retry now',
  retry: 'Retry',
  settings: 'Settings',
  'open-settings': 'Open Settings',
  'remove-local': 'Remove from this device',
};

function untilText(nextAt: number | undefined, now: number): string {
  if (nextAt === undefined || !Number.isFinite(nextAt) || nextAt <= now) return 'retrying…';
  const seconds = Math.ceil((nextAt - now) / 1000);
  if (seconds < 60) return `retrying in ${seconds} s`;
  return `retrying in ${Math.ceil(seconds / 60)} min`;
}

/** What an attachment's state reads, first rule that applies, and the actions it offers. */
export function fileStateView(status: FileStatus | null, loadMissing: boolean, now = Date.now()): { text: string; actions: FileAction[] } {
  if (loadMissing) return { text: 'File missing', actions: [] };
  if (!status) return { text: '', actions: [] };
  const { upload } = status;
  switch (upload.kind) {
    case 'queued':
    case 'uploading':
      return { text: 'Uploading…', actions: [] };
    case 'offline':
      return { text: 'Waiting for connection', actions: [] };
    case 'retrying':
      return { text: 'Upload failed · ' + untilText(upload.nextAt, now), actions: ['retry-now'] };
    case 'paused':
      return { text: status.uploadMessage || 'Uploads are paused', actions: ['open-settings'] };
    case 'failed':
      return { text: status.uploadMessage || 'Upload failed', actions: ['retry', 'settings'] };
    default:
      break;
  }
  const removable = status.canRemoveLocal && status.onServer === true ? (['remove-local'] as FileAction[]) : [];
  if (status.local) return { text: 'On this device', actions: removable };
  if (status.onServer === false) return { text: 'File missing', actions: [] };
  return { text: 'Not downloaded', actions: [] };
}
