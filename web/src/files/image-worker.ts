// One picture per worker: decode, scale to fit the longer side, re-encode. The page ends the worker after the
// answer, so nothing here outlives a picture.
/// <reference lib="webworker" />

export interface ImageJob {
  id: number;
  blob: Blob;
  maxSide: number;
  quality: number;
}

export type ImageAnswer = { id: number; blob: Blob; scaled: boolean } | { id: number; error: string };

function hasTransparency(context: OffscreenCanvasRenderingContext2D, width: number, height: number): boolean {
  const pixels = context.getImageData(0, 0, width, height).data;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] < 255) return true;
  return false;
}

async function prepareInWorker(job: ImageJob): Promise<{ blob: Blob; scaled: boolean }> {
  const bitmap = await createImageBitmap(job.blob);
  const scale = Math.min(1, job.maxSide / Math.max(bitmap.width, bitmap.height));
  const width = Math.max(1, Math.round(bitmap.width * scale));
  const height = Math.max(1, Math.round(bitmap.height * scale));
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) {
    bitmap.close();
    throw new Error('Canvas is not available');
  }
  context.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  let blob = await canvas.convertToBlob({ type: 'image/webp', quality: job.quality });
  if (blob.type !== 'image/webp') {
    // No WebP encoder: keep transparency where there is some, else the smaller JPEG.
    const png = job.blob.type !== 'image/jpeg' && hasTransparency(context, width, height);
    blob = png
      ? await canvas.convertToBlob({ type: 'image/png' })
      : await canvas.convertToBlob({ type: 'image/jpeg', quality: job.quality });
  }
  return { blob, scaled: scale < 1 };
}

const scope = self as unknown as DedicatedWorkerGlobalScope;
scope.onmessage = (event: MessageEvent<ImageJob>) => {
  const job = event.data;
  prepareInWorker(job).then(
    (done) => scope.postMessage({ id: job.id, ...done } satisfies ImageAnswer),
    (error: unknown) => scope.postMessage({ id: job.id, error: error instanceof Error ? error.message : String(error) } satisfies ImageAnswer),
  );
};
