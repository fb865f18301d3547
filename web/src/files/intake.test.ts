import { describe, expect, it, vi } from 'vitest';
import { MemoryStore } from '../store/memory/memory-store';
import { BlobTooLargeError, SEALED_MIME } from '../model/blob-ref';
import { acceptFile } from './accept-file';
import { ImageRejectedError, prepareImage, type WorkerPort } from './prepare-image';
import type { ImageAnswer, ImageJob } from './image-worker';
import { LOCKED_FILE_TEXT, storeFile, type FileSealer } from './store-file';

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const GIF = Array.from('GIF89a', (c) => c.charCodeAt(0));
const JPEG = [0xff, 0xd8, 0xff, 0xe0];
const text = (value: string) => Array.from(value, (c) => c.charCodeAt(0));

/** A file of `size` bytes starting with `head`, declared as `type`. */
function file(name: string, head: number[], size: number, type = ''): File {
  const bytes = new Uint8Array(size);
  bytes.set(head.slice(0, size));
  return new File([bytes], name, { type });
}

const MB = 1048576;

describe('acceptFile', () => {
  const accept = (f: File, options: { maxBytes?: number; oldServer?: boolean } = {}) => {
    const store = new MemoryStore();
    const notify = vi.fn();
    const put = vi.fn((stored: File) => storeFile(store, stored));
    const result = acceptFile(f, { maxBytes: options.maxBytes ?? 52428800, oldServer: options.oldServer, put, notify });
    return { store, notify, put, result };
  };

  it.each([
    ['an empty file', file('notes.txt', [], 0), {}, 'notes.txt is empty'],
    ['an empty file on an images-only server (emptiness first)', file('a.pdf', [], 0), { oldServer: true }, 'a.pdf is empty'],
    ['a PDF on an images-only server', file('r.pdf', text('%PDF-1.4'), 100, 'application/pdf'), { oldServer: true }, 'This server only accepts images'],
    ['HTML named x.png on an images-only server', file('x.png', text('<html><script>'), 100, 'image/png'), { oldServer: true }, 'This server only accepts images'],
    ['11 MB over a 10 MB limit', file('big.zip', [], 11 * MB), { maxBytes: 10485760 }, 'big.zip is larger than the 10 MB limit'],
    ['a 20 MB limit', file('big.zip', [], 21 * MB), { maxBytes: 20971520 }, 'big.zip is larger than the 20 MB limit'],
    ['a limit of one decimal', file('big.zip', [], 11 * MB), { maxBytes: 10.5 * MB }, 'big.zip is larger than the 10.5 MB limit'],
    ['a name that needs cleaning', file('\u202eevil\u0007.txt', [], 0), {}, 'evil.txt is empty'],
  ])('refuses %s, shows it and stores nothing', async (_name, f, options, message) => {
    const { result, notify, put } = accept(f, options);
    await expect(result).rejects.toThrow(message);
    expect(notify).toHaveBeenCalledWith(message);
    expect(put).not.toHaveBeenCalled();
  });

  it.each([
    ['report.pdf with PDF bytes', file('report.pdf', text('%PDF-1.7'), 200, 'application/pdf'), 'application/pdf'],
    ['photo.jpg with PNG bytes', file('photo.jpg', PNG, 200, 'image/jpeg'), 'image/png'],
    ['x.png holding HTML', file('x.png', text('<!doctype html>'), 200, 'image/png'), 'application/octet-stream'],
    ['a file with no declared type', file('song', [0xff, 0xfb, 0x90], 300), 'audio/mpeg'],
  ])('stores %s with its sniffed type', async (_name, f, mime) => {
    const { result, store } = accept(f);
    const accepted = await result;
    expect(accepted).toMatchObject({ name: f.name, size: f.size, mime });
    expect(accepted.src).toMatch(/^blob:[0-9a-f]{64}$/);
    const stored = await store.getBlob(accepted.src.slice(5));
    expect(stored?.type).toBe(mime);
  });

  it('takes exactly 50 MB in a local workspace and an image on an images-only server', async () => {
    await expect(accept(file('a.bin', [], 52428800)).result).resolves.toMatchObject({ size: 52428800 });
    await expect(accept(file('a.png', PNG, 100, 'image/png'), { oldServer: true }).result).resolves.toMatchObject({ mime: 'image/png' });
  });

  it.each([
    ['a sealed-file error', Object.assign(new Error(LOCKED_FILE_TEXT), { name: 'SealedFileLockedError' }), LOCKED_FILE_TEXT],
    ['any other failure', new Error('disk I/O error'), 'Could not save a.txt. Try again.'],
  ])('tells %s of storing', async (_name, failure, message) => {
    const notify = vi.fn();
    const put = () => Promise.reject(failure);
    await expect(acceptFile(file('a.txt', text('hi'), 2), { maxBytes: 100, put, notify })).rejects.toThrow(message);
    expect(notify).toHaveBeenCalledWith(message);
  });
});

describe('storeFile', () => {
  const sealer = (answer: Uint8Array | null): FileSealer => ({ seal: vi.fn(async () => answer) });

  it('stores, enqueues the hash and names the blob', async () => {
    const store = new MemoryStore();
    const enqueue = vi.fn(async () => undefined);
    const stored = await storeFile({ putBlob: (f) => store.putBlob(f), enqueue }, file('a.png', PNG, 50, 'image/png'));
    expect(stored.src).toBe('blob:' + stored.hash);
    expect(enqueue).toHaveBeenCalledWith(stored.hash);
    expect(await store.hasBlob(stored.hash)).toBe(true);
  });

  it('keeps the stored file when the queue refuses it', async () => {
    const store = new MemoryStore();
    const stored = await storeFile({ putBlob: (f) => store.putBlob(f), enqueue: () => Promise.reject(new Error('locked')) }, file('a', [1], 1));
    expect(await store.hasBlob(stored.hash)).toBe(true);
  });

  it('stores the sealed form under an "eblob" reference', async () => {
    const store = new MemoryStore();
    const envelope = new Uint8Array(40).fill(7);
    const stored = await storeFile({ putBlob: (f) => store.putBlob(f), sealer: sealer(envelope) }, file('a', [1, 2, 3], 3), { sealed: true });
    expect(stored).toMatchObject({ mime: SEALED_MIME, size: 40, src: 'eblob:' + stored.hash });
    expect(new Uint8Array(await (await store.getBlob(stored.hash))!.arrayBuffer())).toEqual(envelope);
  });

  it.each([
    ['no user or workspace', null, file('a', [1], 1), LOCKED_FILE_TEXT],
    ['no current key', sealer(null), file('a', [1], 1), LOCKED_FILE_TEXT],
    ['a file over 50 MB', sealer(new Uint8Array(40)), file('a', [], 52428801), 'File is too large (50.0 MB). The limit is 50 MB.'],
  ])('refuses to seal with %s and stores nothing', async (_name, port, f, message) => {
    const putBlob = vi.fn();
    const failure = storeFile({ putBlob, sealer: port }, f, { sealed: true });
    await expect(failure).rejects.toThrow(message);
    await expect(failure).rejects.toMatchObject({ name: expect.stringMatching(/^SealedFile/) });
    expect(putBlob).not.toHaveBeenCalled();
  });

  it('passes on the store\'s size refusal', async () => {
    const store = new MemoryStore();
    await expect(storeFile(store, file('a', [], 52428801))).rejects.toBeInstanceOf(BlobTooLargeError);
  });
});

/** A worker double answering with what `respond` makes of the job. */
function fakeWorkers(respond: (job: ImageJob, port: WorkerPort) => void) {
  const jobs: ImageJob[] = [];
  let terminated = 0;
  const createWorker = vi.fn((): WorkerPort => {
    const port: WorkerPort = {
      onmessage: null,
      onerror: null,
      postMessage(job) {
        jobs.push(job);
        queueMicrotask(() => respond(job, port));
      },
      terminate: () => void (terminated += 1),
    };
    return port;
  });
  const answer = (port: WorkerPort, data: ImageAnswer) => port.onmessage?.({ data } as MessageEvent<ImageAnswer>);
  return { jobs, createWorker, answer, terminated: () => terminated };
}

describe('prepareImage', () => {
  it.each([
    ['an SVG', file('a.svg', text('<svg xmlns="http://www.w3.org/2000/svg"/>'), 60, 'image/svg+xml')],
    ['HTML declared as a GIF', file('a.gif', text('<html>'), 60, 'image/gif')],
    ['a PDF', file('a.pdf', text('%PDF-1.4'), 60, 'application/pdf')],
  ])('refuses %s by its bytes', async (_name, f) => {
    const workers = fakeWorkers(() => undefined);
    await expect(prepareImage(f, { createWorker: workers.createWorker })).rejects.toEqual(
      new ImageRejectedError('Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.'),
    );
    expect(workers.createWorker).not.toHaveBeenCalled();
  });

  it('refuses a picture over the limit with its size and the limit', async () => {
    const failure = prepareImage(file('a.png', PNG, 11 * MB + 1), { maxBytes: 10485760 });
    await expect(failure).rejects.toBeInstanceOf(ImageRejectedError);
    await expect(failure).rejects.toThrow('That image is too large (11.0 MB). The limit is 10 MB.');
  });

  it('returns a GIF unchanged without a worker', async () => {
    const workers = fakeWorkers(() => undefined);
    const gif = file('a.gif', GIF, 10 * MB, 'image/gif');
    expect(await prepareImage(gif, { createWorker: workers.createWorker })).toBe(gif);
    expect(workers.createWorker).not.toHaveBeenCalled();
  });

  it('sends one job per worker and ends the worker after its answer', async () => {
    const workers = fakeWorkers((job, port) => workers.answer(port, { id: job.id, blob: new Blob(['x'], { type: 'image/webp' }), scaled: true }));
    const jpeg = file('a.jpg', JPEG, 5000, 'image/jpeg');
    const [a, b] = await Promise.all([prepareImage(jpeg, { createWorker: workers.createWorker }), prepareImage(jpeg, { createWorker: workers.createWorker, maxSide: 256 })]);
    expect(a.type).toBe('image/webp');
    expect(b.size).toBe(1);
    expect(workers.createWorker).toHaveBeenCalledTimes(2);
    expect(workers.terminated()).toBe(2);
    expect(workers.jobs.map((j) => [j.maxSide, j.quality])).toEqual([[2400, 0.85], [256, 0.85]]);
    expect(workers.jobs[0].id).not.toBe(workers.jobs[1].id);
  });

  it('sends the picture typed by its bytes', async () => {
    const workers = fakeWorkers((job, port) => workers.answer(port, { id: job.id, blob: new Blob(['x']), scaled: false }));
    await prepareImage(file('photo.jpg', PNG, 500, 'image/jpeg'), { createWorker: workers.createWorker });
    expect(workers.jobs[0].blob.type).toBe('image/png');
  });

  it('keeps the incoming file when the re-encoding is not smaller', async () => {
    const png = file('a.png', PNG, 100, 'image/png');
    const workers = fakeWorkers((job, port) => workers.answer(port, { id: job.id, blob: new Blob([new Uint8Array(100)]), scaled: false }));
    expect(await prepareImage(png, { createWorker: workers.createWorker })).toBe(png);
  });

  it('ignores answers to other jobs', async () => {
    const workers = fakeWorkers((job, port) => {
      workers.answer(port, { id: job.id + 1000, error: 'not mine' });
      workers.answer(port, { id: job.id, blob: new Blob(['y']), scaled: true });
    });
    expect((await prepareImage(file('a.png', PNG, 100), { createWorker: workers.createWorker })).size).toBe(1);
    expect(workers.terminated()).toBe(1);
  });

  it.each([
    ['an answer holding an error', (job: ImageJob, port: WorkerPort, w: ReturnType<typeof fakeWorkers>) => w.answer(port, { id: job.id, error: 'decode failed' })],
    ['a worker error', (_job: ImageJob, port: WorkerPort) => port.onerror?.(new Event('error'))],
  ])('refuses an unreadable picture after %s', async (_name, respond) => {
    const workers: ReturnType<typeof fakeWorkers> = fakeWorkers((job, port) => respond(job, port, workers));
    await expect(prepareImage(file('a.png', PNG, 100), { createWorker: workers.createWorker })).rejects.toEqual(
      new ImageRejectedError('This image could not be read. Try another file.'),
    );
    expect(workers.terminated()).toBe(1);
  });
});
