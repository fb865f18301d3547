import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { listCanvasElements } from '../canvas/surface';
import { createCanvasUndoManager } from '../canvas/undo';
import { noteField } from '../canvas/defaults';
import { readFragment, allBlocks } from '../editor/schema';
import { fittedImageSize, IMAGES_ONLY, placeFiles, UNREADABLE_IMAGE, type FileIntake } from './file-intake';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
const png = (name: string) => new File([PNG], name, { type: 'image/png' });
const text = (name: string) => new File(['plain words'], name, { type: 'text/plain' });
const ascii = (value: string) => [...value].map((c) => c.charCodeAt(0));
const mp4 = (name: string) => new File([new Uint8Array([0, 0, 0, 24, ...ascii('ftypisom'), 0, 0, 0, 0])], name);
const wav = (name: string) => new File([new Uint8Array([...ascii('RIFF'), 36, 0, 0, 0, ...ascii('WAVEfmt ')])], name);

function intake(over: Partial<FileIntake> = {}) {
  const notices: string[] = [];
  let uploads = 0;
  const undo = { current: null as ReturnType<typeof createCanvasUndoManager> | null };
  const value: FileIntake = {
    uploadImage: async () => ({ src: 'blob:' + String(uploads++).padStart(64, '0') }),
    uploadFile: async (file) => ({ src: 'blob:' + String(uploads++).padStart(64, '0'), name: file.name }),
    measureImage: async () => ({ w: 1280, h: 640 }),
    notify: (message) => void notices.push(message),
    newStep: () => undo.current?.manager.stopCapturing(),
    ...over,
  };
  return { value, notices, undo };
}

describe('files on the board', () => {
  it('places three images 24 units apart, centred at their fitted size, each its own undo step', async () => {
    const doc = new Y.Doc();
    const { value, undo } = intake();
    undo.current = createCanvasUndoManager(doc);
    const ids = await placeFiles(doc, [png('a.png'), png('b.png'), png('c.final.png')], { x: 100, y: 100 }, 'u1', value);
    expect(ids).toHaveLength(3);
    const images = listCanvasElements(doc).filter((e) => e.type === 'image');
    expect(images.map((e) => [e.x, e.y, e.w, e.h])).toEqual([
      [-220, -60, 640, 320],
      [-196, -36, 640, 320],
      [-172, -12, 640, 320],
    ]);
    expect(images.map((e) => e.type === 'image' && e.alt)).toEqual(['a', 'b', 'c.final']);
    undo.current.manager.undo();
    expect(listCanvasElements(doc).filter((e) => e.type === 'image')).toHaveLength(2);
  });

  it('skips a picture it cannot read, and any other file on a server that takes images only', async () => {
    const doc = new Y.Doc();
    const unreadable = intake({ measureImage: async () => null });
    expect(await placeFiles(doc, [png('broken.png')], { x: 0, y: 0 }, 'u1', unreadable.value)).toEqual([]);
    expect(unreadable.notices).toEqual([UNREADABLE_IMAGE]);
    const imagesOnly = intake({ uploadFile: undefined });
    const ids = await placeFiles(doc, [text('notes.txt'), png('ok.png')], { x: 0, y: 0 }, 'u1', imagesOnly.value);
    expect(imagesOnly.notices).toEqual([IMAGES_ONLY]);
    // The placed image takes the first place: a skipped file leaves no gap.
    expect(listCanvasElements(doc).find((e) => e.id === ids[0])).toMatchObject({ type: 'image', x: -320, y: -160 });
  });

  it('turns any other file into a note holding one attachment, and skips a failed upload', async () => {
    const doc = new Y.Doc();
    const failing = intake({ uploadFile: async () => Promise.reject(new Error('offline')) });
    expect(await placeFiles(doc, [text('a.txt')], { x: 0, y: 0 }, 'u1', failing.value)).toEqual([]);
    const [id] = await placeFiles(doc, [text('plan.txt')], { x: 10.4, y: 20 }, 'u1', intake().value);
    expect(listCanvasElements(doc).find((e) => e.id === id)).toMatchObject({ type: 'note', x: 10, y: 20, w: 360 });
    const blocks = allBlocks(readFragment(doc.getXmlFragment(noteField(id)))).map((visit) => visit.block);
    expect(blocks.map((b) => [b.type.name, b.attrs.name, b.attrs.size, b.attrs.mime, b.attrs.caption])).toEqual([['attachment', 'plan.txt', 11, 'application/octet-stream', '']]);
  });

  it('places a clip at its probed size and length, with its still uploaded as the poster', async () => {
    const doc = new Y.Doc();
    const stills: string[] = [];
    const still = new Blob(['still'], { type: 'image/png' });
    const { value } = intake({
      uploadImage: async (file) => {
        stills.push(file.name);
        return { src: 'blob:' + 'f'.repeat(64) };
      },
      probeMedia: async (_file, kind) => (kind === 'video' ? { w: 1920, h: 1080, duration: 12.5, poster: still } : { duration: 3 }),
    });
    const ids = await placeFiles(doc, [mp4('trip.mp4'), wav('talk.wav')], { x: 0, y: 0 }, 'u1', value);
    const [video, audio] = ids.map((id) => listCanvasElements(doc).find((e) => e.id === id));
    expect(video).toMatchObject({ type: 'video', x: -320, y: -180, w: 640, h: 360, naturalW: 1920, naturalH: 1080, duration: 12.5, poster: 'blob:' + 'f'.repeat(64), mime: 'video/mp4' });
    expect(stills).toEqual(['trip.png']);
    expect(audio).toMatchObject({ type: 'audio', x: 24, y: 24, w: 360, h: 72, duration: 3, mime: 'audio/wav' });
  });

  it.each([
    ['the probe finds nothing', async () => null, async () => ({ src: 'blob:' + 'f'.repeat(64) })],
    ['the probe fails', async () => Promise.reject(new Error('no decoder')), async () => ({ src: 'blob:' + 'f'.repeat(64) })],
    ['the still does not upload', async () => ({ w: 320, h: 240, poster: new Blob(['x']) }), async () => Promise.reject(new Error('offline'))],
  ])('still places the video when %s', async (_name, probeMedia, uploadImage) => {
    const doc = new Y.Doc();
    const [id] = await placeFiles(doc, [mp4('clip.mp4')], { x: 0, y: 0 }, 'u1', intake({ probeMedia, uploadImage }).value);
    const video = listCanvasElements(doc).find((e) => e.id === id);
    expect(video).toMatchObject({ type: 'video', mime: 'video/mp4' });
    expect(video).not.toHaveProperty('poster');
    expect(video).not.toHaveProperty('duration');
  });

  it.each([
    [[1280, 640], [640, 320]],
    [[300, 200], [300, 200]],
    [[100, 5000], [13, 640]],
    [[3000, 1], [640, 1]],
  ])('fits an image of %j into %j', ([w, h], fitted) => {
    expect(fittedImageSize(w, h)).toEqual({ w: fitted[0], h: fitted[1] });
  });
});
