import { describe, expect, it } from 'vitest';
import { copyImage, saveImage, type ImageReadDeps } from './image-actions';

const HASH = 'd'.repeat(64);
const PNG = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0])]);
const GIF = new Blob(['GIF89a....']);
const PDF = new Blob(['%PDF-1.7 ...']);

type Case = [string, { src: string; alt: string }, Partial<ImageReadDeps> & { failWrite?: boolean }, unknown, [string, string] | null];

describe('saving an image', () => {
  it.each<Case>([
    ['a stored PNG under its cleaned alt text', { src: 'blob:' + HASH, alt: 'a/b:c.jpeg' }, { readStored: async () => PNG }, { ok: true }, ['abc.png', 'image/png']],
    ['a web GIF without alt text', { src: 'https://e.com/x', alt: '' }, { fetchWeb: async () => GIF }, { ok: true }, ['image.gif', 'image/gif']],
    ['a stored file that is no image', { src: 'blob:' + HASH, alt: 'x' }, { readStored: async () => PDF }, { ok: false, text: "This file isn't an image. Nothing was saved." }, null],
    ['a missing stored file', { src: 'blob:' + HASH, alt: 'x' }, { readStored: async () => null }, { ok: false, text: 'Image unavailable' }, null],
    ['a stored file that cannot be read', { src: 'blob:' + HASH, alt: 'x' }, { readStored: () => Promise.reject(new Error('locked')) }, { ok: false, text: 'Could not save the file. Try again.' }, null],
    [
      'a picture another site does not let us read',
      { src: 'https://e.com/x.png', alt: '' },
      { fetchWeb: () => Promise.reject(new TypeError('Failed to fetch')) },
      { ok: false, text: "This image is a link to another site and can't be saved from here.", openLink: 'https://e.com/x.png' },
      null,
    ],
    ['a source that is neither', { src: 'data:image/png;base64,AAAA', alt: '' }, {}, { ok: false, text: 'Image unavailable' }, null],
    ['a write that fails', { src: 'blob:' + HASH, alt: 'x' }, { readStored: async () => PNG, failWrite: true }, { ok: false, text: 'Could not save the file. Check the free space on this device.' }, null],
  ])('%s', async (_case, image, deps, outcome, saved) => {
    const writes: [string, string][] = [];
    const result = await saveImage(image, {
      readStored: deps.readStored ?? (async () => null),
      fetchWeb: deps.fetchWeb,
      save: async (blob, name) => {
        if (deps.failWrite) throw new Error('disk full');
        writes.push([name, blob.type]);
      },
    });
    expect(result).toEqual(outcome);
    expect(writes).toEqual(saved ? [saved] : []);
  });
});

describe('copying an image', () => {
  const stored = (blob: Blob | null) => async (): Promise<Blob | null> => blob;
  it.each<[string, () => Promise<Blob | null>, () => Promise<void>, unknown]>([
    ['written as PNG', stored(PNG), async () => {}, { ok: true, text: 'Image copied' }],
    ['a missing file', stored(null), async () => {}, { ok: false, text: 'Image unavailable' }],
    ['a clipboard that refuses', stored(PNG), () => Promise.reject(new Error('denied')), { ok: false, text: "Couldn't copy the image." }],
  ])('%s', async (_case, readStored, writePng, outcome) => {
    const result = await copyImage('blob:' + HASH, { readStored, writePng, convert: async (blob) => blob });
    expect(result).toEqual(outcome);
  });
});
