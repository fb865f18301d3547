import { describe, expect, it } from 'vitest';
import { readImageSize } from './image-size';

const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, (n >>> 8) & 255];
const be16 = (n: number) => [(n >>> 8) & 255, n & 255];
const ascii = (text: string) => [...text].map((ch) => ch.charCodeAt(0));

const PNG = new Uint8Array([0x89, ...ascii('PNG\r\n\x1a\n'), ...be32(13), ...ascii('IHDR'), ...be32(640), ...be32(480), 8, 6, 0, 0, 0]);
const GIF = new Uint8Array([...ascii('GIF89a'), ...le16(32), ...le16(16), 0, 0, 0]);

function jpeg(orientation: number | null, w = 300, h = 200): Uint8Array {
  const exif = orientation === null ? [] : (() => {
    const tiff = [...ascii('MM'), 0, 42, ...be32(8), ...be16(1), ...be16(0x0112), ...be16(3), ...be32(1), ...be16(orientation), 0, 0, ...be32(0)];
    const data = [...ascii('Exif\0\0'), ...tiff];
    return [0xff, 0xe1, ...be16(data.length + 2), ...data];
  })();
  const sof = [0xff, 0xc0, ...be16(17), 8, ...be16(h), ...be16(w), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return new Uint8Array([0xff, 0xd8, 0xff, 0xe0, ...be16(4), 0, 0, ...exif, ...sof, 0xff, 0xd9]);
}

const riff = (chunk: string, body: number[]) => new Uint8Array([...ascii('RIFF'), ...be32(0), ...ascii('WEBP'), ...ascii(chunk), ...le16(body.length), 0, 0, ...body]);
const VP8 = riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(400), ...le16(300), 0, 0]);
const VP8L = (() => {
  const bits = (120 - 1) | ((90 - 1) << 14);
  return riff('VP8L', [0x2f, bits & 255, (bits >>> 8) & 255, (bits >>> 16) & 255, (bits >>> 24) & 255]);
})();
const le24 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255];
const VP8X = riff('VP8X', [0, 0, 0, 0, ...le24(999), ...le24(499)]);

function box(type: string, body: number[]): number[] {
  return [...be32(body.length + 8), ...ascii(type), ...body];
}
const ispe = (w: number, h: number) => box('ispe', [0, 0, 0, 0, ...be32(w), ...be32(h)]);
const AVIF = new Uint8Array([...box('ftyp', ascii('avifmif1')), ...box('meta', [0, 0, 0, 0, ...box('iprp', box('ipco', [...ispe(64, 64), ...ispe(1920, 1080)]))])]);

describe('readImageSize', () => {
  it.each<[string, Uint8Array, { w: number; h: number } | null]>([
    ['PNG', PNG, { w: 640, h: 480 }],
    ['GIF', GIF, { w: 32, h: 16 }],
    ['JPEG', jpeg(null), { w: 300, h: 200 }],
    ['JPEG with EXIF orientation 1', jpeg(1), { w: 300, h: 200 }],
    ['JPEG with EXIF orientation 6 (turned)', jpeg(6), { w: 200, h: 300 }],
    ['JPEG with EXIF orientation 8', jpeg(8), { w: 200, h: 300 }],
    ['WebP VP8', VP8, { w: 400, h: 300 }],
    ['WebP VP8L', VP8L, { w: 120, h: 90 }],
    ['WebP VP8X', VP8X, { w: 1000, h: 500 }],
    ['AVIF, its largest ispe', AVIF, { w: 1920, h: 1080 }],
    ['text', new TextEncoder().encode('not an image at all'), null],
    ['nothing', new Uint8Array(0), null],
  ])('%s', (_, bytes, found) => expect(readImageSize(bytes)).toEqual(found));

  it('every cut of a valid file reads as nothing or the right size, never a throw or a wrong size', () => {
    for (const [bytes, right] of [
      [PNG, { w: 640, h: 480 }],
      [jpeg(6), { w: 200, h: 300 }],
      [VP8X, { w: 1000, h: 500 }],
      [AVIF, { w: 1920, h: 1080 }],
    ] as const) {
      for (let cut = 0; cut < bytes.length; cut++) {
        const read = readImageSize(bytes.subarray(0, cut));
        if (read !== null) expect(read).toEqual(right);
      }
    }
  });

  it('seeded random bytes, bare and behind each signature, never throw', () => {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) & 255;
    const heads = [[], PNG.subarray(0, 16), [0xff, 0xd8], ascii('RIFF\0\0\0\0WEBPVP8X'), box('ftyp', ascii('avif')), ascii('GIF89a')];
    for (let round = 0; round < 2000; round++) {
      const head = heads[round % heads.length];
      const bytes = new Uint8Array([...head, ...Array.from({ length: next() }, next)]);
      expect(() => readImageSize(bytes)).not.toThrow();
    }
  });
});
