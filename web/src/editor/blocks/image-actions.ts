// Saving an image block's picture to a file and copying it as PNG. The bytes decide the type and so the name's
// extension; a picture of another site is fetched without credentials or referrer, and may simply be unreadable.

import { isBlobRef } from '../../model/blob-ref';
import { sniffBlob } from '../../files/sniff-mime';
import { isWebUrl } from '../schema/urls';
import { imageSaveName, NOT_AN_IMAGE } from './media-rules';

export const IMAGE_UNAVAILABLE = 'Image unavailable';
export const OTHER_SITE_IMAGE = "This image is a link to another site and can't be saved from here.";
/** The action beside that notice: the person opens the picture's own address. */
export const OPEN_LINK = 'Open link';
export const SAVE_FAILED = 'Could not save the file. Try again.';
export const WRITE_FAILED = 'Could not save the file. Check the free space on this device.';
export const IMAGE_COPIED = 'Image copied';
export const COPY_FAILED = "Couldn't copy the image.";
export const COPY_MAX_SIDE = 8192;

export interface ImageReadDeps {
  /** The stored picture (opened when sealed); null when it is missing. */
  readStored(src: string): Promise<Blob | null>;
  fetchWeb?: (url: string) => Promise<Blob>;
}

export type ImageOutcome = { ok: true; text?: string } | { ok: false; text: string; openLink?: string };

class Refusal extends Error {
  constructor(
    readonly outcome: ImageOutcome & { ok: false },
  ) {
    super(outcome.text);
  }
}

const webFetch = async (url: string): Promise<Blob> => {
  const response = await fetch(url, { credentials: 'omit', referrerPolicy: 'no-referrer', mode: 'cors' });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.blob();
};

async function readPicture(src: string, deps: ImageReadDeps): Promise<Blob> {
  if (isBlobRef(src)) {
    let stored: Blob | null;
    try {
      stored = await deps.readStored(src);
    } catch {
      throw new Refusal({ ok: false, text: SAVE_FAILED });
    }
    if (!stored) throw new Refusal({ ok: false, text: IMAGE_UNAVAILABLE });
    return stored;
  }
  if (!isWebUrl(src)) throw new Refusal({ ok: false, text: IMAGE_UNAVAILABLE });
  try {
    return await (deps.fetchWeb ?? webFetch)(src);
  } catch {
    throw new Refusal({ ok: false, text: OTHER_SITE_IMAGE, openLink: src });
  }
}

export async function saveImage(
  image: { src: string; alt: string },
  deps: ImageReadDeps & { save(blob: Blob, name: string): Promise<void> },
): Promise<ImageOutcome> {
  let blob: Blob;
  let name: string | null;
  try {
    blob = await readPicture(image.src, deps);
    const mime = await sniffBlob(blob);
    name = imageSaveName(image.alt, mime);
    if (!name) return { ok: false, text: NOT_AN_IMAGE };
    blob = blob.type === mime ? blob : new Blob([blob], { type: mime });
  } catch (error) {
    return error instanceof Refusal ? error.outcome : { ok: false, text: SAVE_FAILED };
  }
  try {
    await deps.save(blob, name);
  } catch {
    return { ok: false, text: WRITE_FAILED };
  }
  return { ok: true };
}

/** The picture as PNG, its longest side at most 8192 pixels. */
export async function toPng(blob: Blob): Promise<Blob> {
  const bitmap = await createImageBitmap(blob);
  const scale = Math.min(1, COPY_MAX_SIDE / Math.max(bitmap.width, bitmap.height));
  const width = Math.max(1, Math.round(bitmap.width * scale));
  const height = Math.max(1, Math.round(bitmap.height * scale));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('No canvas');
  context.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  return new Promise((resolve, reject) => canvas.toBlob((png) => (png ? resolve(png) : reject(new Error('No PNG'))), 'image/png'));
}

export async function copyImage(
  src: string,
  deps: ImageReadDeps & { writePng?: (png: Blob) => Promise<void>; convert?: (blob: Blob) => Promise<Blob> },
): Promise<ImageOutcome> {
  try {
    const blob = await readPicture(src, deps);
    const png = await (deps.convert ?? toPng)(blob);
    const write = deps.writePng ?? ((data: Blob) => navigator.clipboard.write([new ClipboardItem({ 'image/png': data })]));
    await write(png);
    return { ok: true, text: IMAGE_COPIED };
  } catch (error) {
    if (error instanceof Refusal && error.outcome.text === IMAGE_UNAVAILABLE) return error.outcome;
    return { ok: false, text: COPY_FAILED };
  }
}
