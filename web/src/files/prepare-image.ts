// Pictures are checked by their bytes and, unless GIFs (kept for their animation), scaled and re-encoded in a
// worker of their own, so several pictures prepare in parallel and a bad file cannot wedge a shared worker.
import { PLAIN_BLOB_LIMIT } from '../model/blob-ref';
import type { ImageAnswer, ImageJob } from './image-worker';
import { MIB, mibOneDecimal } from './limits';
import { isImageType, sniffBlob } from './sniff-mime';

/** A refusal whose message is shown as it is. */
export class ImageRejectedError extends Error {
  override name = 'ImageRejectedError';
}

export const UNSUPPORTED_IMAGE_TEXT = 'Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.';
export const UNREADABLE_IMAGE_TEXT = 'This image could not be read. Try another file.';
export const IMAGE_QUALITY = 0.85;
export const IMAGE_MAX_SIDE = 2400;

export interface WorkerPort {
  postMessage(message: ImageJob): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<ImageAnswer>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

export interface PrepareImageOptions {
  maxBytes?: number;
  maxSide?: number;
  createWorker?: () => WorkerPort;
}

const startImageWorker = (): WorkerPort =>
  new Worker(new URL('./image-worker.ts', import.meta.url), { type: 'module', name: 'norvane-image' }) as unknown as WorkerPort;

let nextJob = 0;

function runWorker(createWorker: () => WorkerPort, job: ImageJob): Promise<Blob> {
  return new Promise((resolve, reject) => {
    const worker = createWorker();
    worker.onmessage = (event) => {
      const answer = event.data;
      if (answer.id !== job.id) return;
      worker.terminate();
      if ('error' in answer) reject(new Error(answer.error));
      else resolve(answer.blob);
    };
    worker.onerror = () => {
      worker.terminate();
      reject(new Error('Image processing failed'));
    };
    worker.postMessage(job);
  });
}

export async function prepareImage(file: Blob, options: PrepareImageOptions = {}): Promise<Blob> {
  const maxBytes = options.maxBytes ?? PLAIN_BLOB_LIMIT;
  // The bytes decide: a file that only claims to be a picture never reaches storage undecoded.
  const type = await sniffBlob(file);
  if (!isImageType(type)) throw new ImageRejectedError(UNSUPPORTED_IMAGE_TEXT);
  if (file.size > maxBytes) {
    throw new ImageRejectedError(
      `That image is too large (${mibOneDecimal(file.size)} MB). The limit is ${Math.round(maxBytes / MIB)} MB.`,
    );
  }
  if (type === 'image/gif') return file;
  const job: ImageJob = {
    id: ++nextJob,
    blob: file.type === type ? file : new Blob([file], { type }),
    maxSide: options.maxSide ?? IMAGE_MAX_SIDE,
    quality: IMAGE_QUALITY,
  };
  let prepared: Blob;
  try {
    prepared = await runWorker(options.createWorker ?? startImageWorker, job);
  } catch {
    throw new ImageRejectedError(UNREADABLE_IMAGE_TEXT);
  }
  return prepared.size < file.size ? prepared : file;
}
