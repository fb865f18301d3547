// Files put on the board (dropped, pasted or picked): each uploaded and placed as an image, a video or audio clip,
// or a note holding an attachment, one after another, each its own undo step.
import type * as Y from 'yjs';
import { addCanvasElements, type CanvasElementInput } from '../canvas/edits';
import { noteField, videoSize } from '../canvas/defaults';
import type { Point } from '../canvas/geometry/box';
import type { UploadedFile } from '../editor/core/editor-context';
import { block, container, pageDoc, writeFragment } from '../editor/schema';
import { isImageType, isPlayableType, sniffBlob } from '../files/sniff-mime';
import { parseBlobRef } from '../model/blob-ref';
import { ORIGIN_CANVAS_TEXT } from '../canvas/names';
import { filePlace } from './export-plan';
import { NOTE_WIDTH } from './tools';

export const UNREADABLE_IMAGE = 'This image could not be read. Try another file.';
export const IMAGES_ONLY = 'This server only takes images on the canvas';
const IMAGE_FIT = 640;

export interface FileIntake {
  uploadImage?: (file: File) => Promise<UploadedFile>;
  uploadFile?: (file: File) => Promise<UploadedFile>;
  /** The natural size of a picture; null when it cannot be read. */
  measureImage(file: Blob): Promise<{ w: number; h: number } | null>;
  /** The natural size and duration of a clip, and a video's first picture, when known. */
  probeMedia?(file: Blob, kind: 'video' | 'audio'): Promise<MediaProbe | null>;
  notify(message: string): void;
  /** Closes the undo step before each file. */
  newStep(): void;
}

export interface MediaProbe {
  w?: number;
  h?: number;
  duration?: number;
  /** A still of the video as PNG, shown until it plays. */
  poster?: Blob;
}

/** An image's size on the board: its natural size scaled down so that neither side exceeds 640. */
export function fittedImageSize(w: number, h: number): { w: number; h: number } {
  const scale = Math.min(1, IMAGE_FIT / w, IMAGE_FIT / h);
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}

const withoutExtension = (name: string): string => name.replace(/\.[^./]*$/, '');

async function elementFor(file: File, at: Point, intake: FileIntake): Promise<{ input: CanvasElementInput; attachment?: UploadedFile } | null> {
  const type = await sniffBlob(file);
  if (isImageType(type)) {
    const size = await intake.measureImage(file);
    if (!size || !intake.uploadImage) {
      intake.notify(UNREADABLE_IMAGE);
      return null;
    }
    const uploaded = await intake.uploadImage(file);
    const { w, h } = fittedImageSize(size.w, size.h);
    return {
      input: { type: 'image', src: uploaded.src, alt: withoutExtension(file.name), naturalW: size.w, naturalH: size.h, x: Math.round(at.x - w / 2), y: Math.round(at.y - h / 2), w, h },
    };
  }
  if (!intake.uploadFile) {
    intake.notify(IMAGES_ONLY);
    return null;
  }
  const uploaded = await intake.uploadFile(file);
  if (isPlayableType(type)) {
    const kind = type.startsWith('video/') ? 'video' : 'audio';
    const probe = (await intake.probeMedia?.(file, kind).catch(() => null)) ?? null;
    const base = { src: uploaded.src, name: file.name, mime: type, ...(probe?.duration !== undefined ? { duration: probe.duration } : {}) };
    if (kind === 'audio') return { input: { type: 'audio', ...base, x: Math.round(at.x), y: Math.round(at.y) } };
    const natural = probe?.w && probe?.h ? { w: probe.w, h: probe.h } : { w: 640, h: 360 };
    const size = videoSize(natural.w, natural.h);
    const poster = probe?.poster ? await uploadPoster(probe.poster, file.name, intake) : null;
    return {
      input: { type: 'video', ...base, ...(poster ? { poster } : {}), naturalW: natural.w, naturalH: natural.h, x: Math.round(at.x - size.w / 2), y: Math.round(at.y - size.h / 2), ...size },
    };
  }
  return { input: { type: 'note', x: Math.round(at.x), y: Math.round(at.y), w: NOTE_WIDTH }, attachment: { ...uploaded, name: uploaded.name ?? file.name, size: file.size, mime: type } };
}

/** The video's still as a stored picture; a clip without one is placed all the same. */
async function uploadPoster(poster: Blob, name: string, intake: FileIntake): Promise<string | null> {
  if (!intake.uploadImage) return null;
  try {
    const { src } = await intake.uploadImage(new File([poster], withoutExtension(name) + '.png', { type: 'image/png' }));
    return parseBlobRef(src) ? src : null;
  } catch {
    return null;
  }
}

/** Puts the files on the board from the point on; the ids of the new elements. */
export async function placeFiles(doc: Y.Doc, files: readonly File[], origin: Point, userId: string, intake: FileIntake): Promise<string[]> {
  const ids: string[] = [];
  for (let i = 0; i < files.length; i++) {
    let made: Awaited<ReturnType<typeof elementFor>>;
    try {
      made = await elementFor(files[i], filePlace(origin, ids.length), intake);
    } catch {
      // A failed upload skips the file; the upload reports its own reason.
      continue;
    }
    if (!made) continue;
    intake.newStep();
    const [id] = addCanvasElements(doc, [made.input], userId);
    if (!id) continue;
    if (made.attachment) {
      const { src, name, size, mime } = made.attachment;
      const attachment = block('attachment', { src, name: name ?? '', size: size ?? null, mime: mime ?? '', caption: '' });
      writeFragment(doc.getXmlFragment(noteField(id)), pageDoc([container(attachment)]), ORIGIN_CANVAS_TEXT);
    }
    ids.push(id);
  }
  return ids;
}

/** The natural size of a picture, read by the browser. */
export async function browserImageSize(file: Blob): Promise<{ w: number; h: number } | null> {
  try {
    const bitmap = await createImageBitmap(file);
    const size = { w: bitmap.width, h: bitmap.height };
    bitmap.close();
    return size.w > 0 && size.h > 0 ? size : null;
  } catch {
    return null;
  }
}

/** Metadata and a seek that never arrive give up after this long: the clip is placed with the defaults. */
export const PROBE_GIVE_UP_MS = 5000;
const POSTER_SIDE = 640;

/** Waits for one event of the media element; false on its error or when it never comes. */
function mediaEvent(media: HTMLMediaElement, name: string, start: () => void): Promise<boolean> {
  return new Promise((resolve) => {
    const done = (ok: boolean) => {
      clearTimeout(timer);
      media.removeEventListener(name, onEvent);
      media.removeEventListener('error', onError);
      resolve(ok);
    };
    const onEvent = () => done(true);
    const onError = () => done(false);
    const timer = setTimeout(() => done(false), PROBE_GIVE_UP_MS);
    media.addEventListener(name, onEvent);
    media.addEventListener('error', onError);
    start();
  });
}

/** The picture the video shows a little way in, at most 640 on its larger side. */
async function posterFrame(video: HTMLVideoElement, duration: number | undefined): Promise<Blob | null> {
  const at = duration ? Math.min(1, duration / 2) : 0;
  if (!(await mediaEvent(video, 'seeked', () => void (video.currentTime = at)))) return null;
  const scale = Math.min(1, POSTER_SIDE / Math.max(video.videoWidth, video.videoHeight));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(video.videoWidth * scale));
  canvas.height = Math.max(1, Math.round(video.videoHeight * scale));
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.drawImage(video, 0, 0, canvas.width, canvas.height);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), 'image/png'));
}

/** A clip's natural size, duration and (for a video) a still, read by the browser; null when it cannot be read. */
export async function browserMediaProbe(file: Blob, kind: 'video' | 'audio'): Promise<MediaProbe | null> {
  const url = URL.createObjectURL(file);
  const media = document.createElement(kind);
  media.preload = 'auto';
  media.muted = true;
  try {
    if (!(await mediaEvent(media, 'loadeddata', () => void (media.src = url)))) return null;
    const duration = Number.isFinite(media.duration) && media.duration >= 0 ? media.duration : undefined;
    const base = duration !== undefined ? { duration } : {};
    if (!(media instanceof HTMLVideoElement) || media.videoWidth <= 0 || media.videoHeight <= 0) return base;
    const poster = await posterFrame(media, duration).catch(() => null);
    return { ...base, w: media.videoWidth, h: media.videoHeight, ...(poster ? { poster } : {}) };
  } catch {
    return null;
  } finally {
    media.removeAttribute('src');
    media.load();
    URL.revokeObjectURL(url);
  }
}
