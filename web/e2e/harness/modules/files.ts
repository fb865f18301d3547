// Browser checks of picture preparation: real decoding, canvas and encoders in the worker.
import { prepareImage, type WorkerPort } from '../../../src/files/prepare-image';

async function picture(width: number, height: number, type: string, alpha = false): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d')!;
  // Stripes keep the encoders from squeezing the picture to nothing.
  for (let x = 0; x < width; x += 8) {
    context.fillStyle = `hsla(${(x * 7) % 360}, 70%, 50%, ${alpha ? 0.5 : 1})`;
    context.fillRect(x, 0, 8, height);
  }
  return canvas.convertToBlob({ type });
}

async function sizeOf(blob: Blob): Promise<[number, number]> {
  const bitmap = await createImageBitmap(blob);
  const size: [number, number] = [bitmap.width, bitmap.height];
  bitmap.close();
  return size;
}

export interface Prepared {
  unchanged: boolean;
  type: string;
  width: number;
  height: number;
  workers: number;
  error?: string;
}

/** Prepares a made picture ("big-png", "gif", "svg", "junk") and tells what came out. */
export async function prepareCase(kind: string): Promise<Prepared> {
  let input: Blob;
  if (kind === 'big-png') input = await picture(4000, 3000, 'image/png');
  else if (kind === 'gif') {
    const bytes = new Uint8Array(10 * 1048576);
    bytes.set(Array.from('GIF89a', (c) => c.charCodeAt(0)));
    input = new Blob([bytes], { type: 'image/gif' });
  } else if (kind === 'svg') input = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'], { type: 'image/svg+xml' });
  else {
    const bytes = new Uint8Array(4096).fill(0x5a);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    input = new Blob([bytes], { type: 'image/png' });
  }
  let workers = 0;
  const createWorker = (): WorkerPort => {
    workers += 1;
    return new Worker(new URL('../../../src/files/image-worker.ts', import.meta.url), { type: 'module' }) as unknown as WorkerPort;
  };
  try {
    const out = await prepareImage(input, { createWorker });
    const [width, height] = kind === 'gif' ? [0, 0] : await sizeOf(out);
    return { unchanged: out === input, type: out.type, width, height, workers };
  } catch (error) {
    return { unchanged: false, type: '', width: 0, height: 0, workers, error: (error as Error).message };
  }
}
