// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { MemoryStore } from '../store/memory/memory-store';
import { reactRootPerTest } from '../testing/react-root';
import { BlobUploadError } from './blob-http';
import { BlobUploadQueue } from './upload-queue';
import { DOWNLOAD_SAVE_FAILED, NO_LOCAL_COPY, UploadProblems } from './upload-problems';

const root = reactRootPerTest();
const MB = 1048576;

const settle = (queue: BlobUploadQueue) =>
  act(async () => {
    for (let i = 0; i < 6; i++) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      await queue.idle();
    }
  });

/** A queue whose files each fail as told (by their content), until `answers` says otherwise. */
async function setup(files: Record<string, Error | null>) {
  const store = new MemoryStore();
  const answers = new Map<string, Error | null>();
  const hashes: Record<string, string> = {};
  for (const [name, failure] of Object.entries(files)) {
    const { hash } = await store.putBlob(new Blob([name], { type: name.endsWith('.pdf') ? 'application/pdf' : 'image/png' }));
    hashes[name] = hash;
    answers.set(hash, failure);
  }
  const upload = vi.fn(async (hash: string) => {
    const failure = answers.get(hash);
    if (failure) throw failure;
  });
  const queue = new BlobUploadQueue({
    store,
    workspaceId: 'w1',
    upload,
    exists: async () => false,
    isOwner: () => true,
    clock: { now: () => 1_000_000, setTimeout: () => 0, clearTimeout: () => undefined, random: () => 0.5 },
    lock: null,
    channel: null,
  });
  await settle(queue);
  for (const hash of Object.values(hashes)) await queue.enqueue(hash);
  await settle(queue);
  const saved: string[] = [];
  const saveFile = vi.fn(async (_blob: Blob, name: string) => void saved.push(name));
  root.render(<UploadProblems queue={queue} getBlob={(hash) => store.getBlob(hash)} saveFile={saveFile} uploadLimit={10 * MB} formatTime={(ms) => `at ${ms}`} />);
  await settle(queue);
  return { store, queue, hashes, answers, upload, saved, saveFile };
}

const section = () => root.container.querySelector('[data-section="upload-problems"]');
const text = () => section()?.textContent ?? '';
const button = (label: string, within: ParentNode = root.container) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent === label) ?? null;
const click = (element: Element | null) => act(async () => (element as HTMLButtonElement).click());

const e503 = () => new BlobUploadError('Upload failed (503)', 503, 'STORAGE_UNAVAILABLE');
const e500 = () => new BlobUploadError('Upload failed (500)', 500);
const e413 = () => new BlobUploadError('Upload failed (413)', 413);
const e415 = () => new BlobUploadError('Upload failed (415)', 415);

describe('upload problems', () => {
  it('shows nothing while every file uploads, or waits only for the network', async () => {
    await setup({ 'a.png': null, 'b.png': new BlobUploadError('Failed to fetch', 0) });
    expect(section()).toBeNull();
  });

  it('lists files asked again with their tries, reasons and next times, and retries one or all now', async () => {
    const { queue, hashes, answers, upload } = await setup({ 'a.png': e503(), 'b.png': e500() });
    expect(text()).toContain('2 uploads failing');
    expect(text()).toContain('They are saved on this device and the server is asked again with growing waits.');
    const row = root.container.querySelector(`[data-upload-retrying="${hashes['a.png']}"]`)!;
    expect(row.textContent).toContain(`File ${hashes['a.png'].slice(0, 8)}`);
    expect(row.textContent).toContain("Tried 1 time · The server's file storage isn't working · at 1010000");
    expect(root.container.querySelector(`[data-upload-retrying="${hashes['b.png']}"]`)!.textContent).toContain('Tried 1 time · Server error (500) · at 1010000');
    answers.set(hashes['a.png'], null);
    upload.mockClear();
    await click(button('Retry now', row));
    await settle(queue);
    expect(upload.mock.calls.map(([h]) => h)).toEqual([hashes['a.png']]);
    expect(text()).toContain('1 upload failing');
    answers.set(hashes['b.png'], null);
    await click(button('Retry all now'));
    await settle(queue);
    expect(section()).toBeNull();
  });

  it('lists refused files with their kind, size and reason, offering "Retry all" only without retrying files', async () => {
    const { queue, hashes, answers } = await setup({ 'big.png': e413(), 'doc.pdf': e415() });
    expect(text()).toContain("2 files couldn't upload");
    expect(text()).toContain("They are saved on this device and aren't sent again until you retry.");
    expect(root.container.querySelector(`[data-upload-refused="${hashes['big.png']}"]`)!.textContent).toContain('PNG image · 7 BToo large for this server (limit 10 MB)');
    expect(root.container.querySelector(`[data-upload-refused="${hashes['doc.pdf']}"]`)!.textContent).toContain('PDF document · 7 BThis server only accepts images');
    expect(button('Retry all')).not.toBeNull();
    answers.set(hashes['big.png'], null);
    await click(button('Retry', root.container.querySelector(`[data-upload-refused="${hashes['big.png']}"]`)!));
    await settle(queue);
    expect(text()).toContain("1 file couldn't upload");
    // One refused file: its own button is enough.
    expect(button('Retry all')).toBeNull();
  });

  it('hides "Retry all" while a file is being retried', async () => {
    await setup({ 'a.png': e413(), 'b.png': e413(), 'c.png': e500() });
    expect(text()).toContain('1 upload failing');
    expect(text()).toContain("2 files couldn't upload");
    expect(button('Retry all')).toBeNull();
  });

  it('downloads a refused file under its short name, or says why it cannot', async () => {
    const { hashes, saved, store, saveFile } = await setup({ 'a.png': e413() });
    const row = () => root.container.querySelector(`[data-upload-refused="${hashes['a.png']}"]`)!;
    await click(button('Download', row()));
    expect(saved).toEqual([`${hashes['a.png'].slice(0, 8)}.png`]);
    saveFile.mockRejectedValueOnce(new Error('disk full'));
    await click(button('Download', row()));
    expect(row().querySelector('[role="alert"]')?.textContent).toBe(DOWNLOAD_SAVE_FAILED);
    await store.deleteBlob(hashes['a.png']);
    await click(button('Download', row()));
    expect(row().querySelector('[role="alert"]')?.textContent).toBe(NO_LOCAL_COPY);
  });

  it.each([
    ['a 403', new BlobUploadError('Upload failed (403)', 403), "Uploads are paused: you can't add files to this workspace"],
    ['a full quota', new BlobUploadError('Upload failed (507)', 507, 'QUOTA_EXCEEDED'), 'Uploads are paused: storage full'],
  ])('shows a queue paused by %s, and "Try again" resumes it', async (_name, failure, heading) => {
    const { queue, hashes, answers } = await setup({ 'a.png': failure });
    expect(text()).toContain(heading);
    expect(text()).toContain('Your files stay on this device until uploads resume.');
    answers.set(hashes['a.png'], null);
    await click(button('Try again'));
    await settle(queue);
    expect(section()).toBeNull();
    expect(await queue.uploadState(hashes['a.png'])).toEqual({ kind: 'none' });
  });
});
