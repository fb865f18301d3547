// Files put on the board (dropped, pasted or picked): each uploaded and placed as an image, a video or audio clip,
// or a note holding an attachment, one after another, each its own undo step.
import type * as Y from 'yjs';
import { addCanvasElements, type CanvasElementInput } from '../canvas/edits';
import { noteField, videoSize } from '../canvas/defaults';
import type { Point } from '../canvas/geometry/box';
import type { UploadedFile } from '../editor/core/editor-context';
import { block, container, pageDoc, writeFragment } from '../editor/schema';
import { isImageType, isPlayableType, sniffBlob } from '../files/sniff-mime';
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
  /** The natural size and duration of a clip, when known. */
  probeMedia?(file: Blob, kind: 'video' | 'audio'): Promise<{ w?: number; h?: number; duration?: number } | null>;
  notify(message: string): void;
  /** Closes the undo step before each file. */
  newStep(): void;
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
    return { input: { type: 'video', ...base, naturalW: natural.w, naturalH: natural.h, x: Math.round(at.x - size.w / 2), y: Math.round(at.y - size.h / 2), ...size } };
  }
  return { input: { type: 'note', x: Math.round(at.x), y: Math.round(at.y), w: NOTE_WIDTH }, attachment: { ...uploaded, name: uploaded.name ?? file.name, size: file.size, mime: type } };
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
