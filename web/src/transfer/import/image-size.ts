// The natural size of an imported picture read from its header bytes, for placing it on a canvas. The bytes come
// from outside: every offset is checked before it is read, and nothing here throws.
//
// PNG   IHDR width and height (big-endian) at 16 and 20.
// GIF   logical screen width and height (little-endian) at 6 and 8.
// JPEG  the first frame header (SOF0-SOF15 but DHT, JPG and DAC); EXIF orientations 5 to 8 swap the sides.
// WebP  RIFF "WEBP" with a VP8 (key frame, 14-bit sizes), VP8L (14-bit sizes less one) or VP8X (24-bit canvas) chunk.
// AVIF  the largest "ispe" property (ISO BMFF boxes meta > iprp > ipco).

export interface ImageSize {
  w: number;
  h: number;
}

class Bytes {
  constructor(readonly data: Uint8Array) {}
  has(at: number, length: number): boolean {
    return at >= 0 && length >= 0 && at + length <= this.data.length;
  }
  u8(at: number): number | null {
    return this.has(at, 1) ? this.data[at] : null;
  }
  u16(at: number, little: boolean): number | null {
    if (!this.has(at, 2)) return null;
    return little ? this.data[at] | (this.data[at + 1] << 8) : (this.data[at] << 8) | this.data[at + 1];
  }
  u24le(at: number): number | null {
    return this.has(at, 3) ? this.data[at] | (this.data[at + 1] << 8) | (this.data[at + 2] << 16) : null;
  }
  u32(at: number, little: boolean): number | null {
    if (!this.has(at, 4)) return null;
    const [a, b, c, d] = [this.data[at], this.data[at + 1], this.data[at + 2], this.data[at + 3]];
    return (little ? d * 2 ** 24 + (c << 16) + (b << 8) + a : a * 2 ** 24 + (b << 16) + (c << 8) + d) >>> 0;
  }
  text(at: number, length: number): string {
    if (!this.has(at, length)) return '';
    let out = '';
    for (let i = 0; i < length; i++) out += String.fromCharCode(this.data[at + i]);
    return out;
  }
}

const size = (w: number | null, h: number | null): ImageSize | null => (w && h && w > 0 && h > 0 ? { w, h } : null);

function png(b: Bytes): ImageSize | null {
  if (b.text(1, 3) !== 'PNG' || b.text(12, 4) !== 'IHDR') return null;
  return size(b.u32(16, false), b.u32(20, false));
}

function gif(b: Bytes): ImageSize | null {
  const head = b.text(0, 6);
  if (head !== 'GIF87a' && head !== 'GIF89a') return null;
  return size(b.u16(6, true), b.u16(8, true));
}

/** The orientation tag of an APP1 EXIF segment whose data starts at `at`; null when absent. */
function exifOrientation(b: Bytes, at: number, end: number): number | null {
  if (b.text(at, 6) !== 'Exif\0\0') return null;
  const tiff = at + 6;
  const order = b.text(tiff, 2);
  if (order !== 'II' && order !== 'MM') return null;
  const little = order === 'II';
  const ifd = b.u32(tiff + 4, little);
  if (ifd === null) return null;
  const count = b.u16(tiff + ifd, little);
  if (count === null) return null;
  for (let i = 0; i < count; i++) {
    const entry = tiff + ifd + 2 + i * 12;
    if (entry + 12 > end) return null;
    if (b.u16(entry, little) === 0x0112) return b.u16(entry + 8, little);
  }
  return null;
}

function jpeg(b: Bytes): ImageSize | null {
  if (b.u8(0) !== 0xff || b.u8(1) !== 0xd8) return null;
  let at = 2;
  let orientation: number | null = null;
  while (b.has(at, 4)) {
    if (b.u8(at) !== 0xff) return null;
    const marker = b.u8(at + 1)!;
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    const length = b.u16(at + 2, false);
    if (length === null || length < 2) return null;
    if (marker === 0xe1 && orientation === null) orientation = exifOrientation(b, at + 4, at + 2 + length);
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      const h = b.u16(at + 5, false);
      const w = b.u16(at + 7, false);
      const found = size(w, h);
      if (!found) return null;
      return orientation !== null && orientation >= 5 && orientation <= 8 ? { w: found.h, h: found.w } : found;
    }
    at += 2 + length;
  }
  return null;
}

function webp(b: Bytes): ImageSize | null {
  if (b.text(0, 4) !== 'RIFF' || b.text(8, 4) !== 'WEBP') return null;
  const chunk = b.text(12, 4);
  if (chunk === 'VP8 ') {
    if (b.u8(23) !== 0x9d || b.u8(24) !== 0x01 || b.u8(25) !== 0x2a) return null;
    const w = b.u16(26, true);
    const h = b.u16(28, true);
    return w === null || h === null ? null : size(w & 0x3fff, h & 0x3fff);
  }
  if (chunk === 'VP8L') {
    if (b.u8(20) !== 0x2f) return null;
    const bits = b.u32(21, true);
    return bits === null ? null : size((bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1);
  }
  if (chunk === 'VP8X') {
    const w = b.u24le(24);
    const h = b.u24le(27);
    return w === null || h === null ? null : size(w + 1, h + 1);
  }
  return null;
}

const CONTAINERS = new Set(['meta', 'iprp', 'ipco']);

function avif(b: Bytes): ImageSize | null {
  if (b.text(4, 4) !== 'ftyp') return null;
  let best: ImageSize | null = null;
  const walk = (from: number, to: number, depth: number): void => {
    let at = from;
    while (depth < 8 && at + 8 <= to && b.has(at, 8)) {
      const length = b.u32(at, false)!;
      const type = b.text(at + 4, 4);
      const end = length === 0 ? to : at + length;
      if (length !== 0 && length < 8) return;
      if (end > to) return;
      if (type === 'ispe') {
        const found = size(b.u32(at + 12, false), b.u32(at + 16, false));
        if (found && (!best || found.w * found.h > best.w * best.h)) best = found;
      } else if (CONTAINERS.has(type)) {
        walk(at + 8 + (type === 'meta' ? 4 : 0), end, depth + 1);
      }
      at = end;
    }
  };
  walk(0, b.data.length, 0);
  return best;
}

export function readImageSize(data: Uint8Array): ImageSize | null {
  const b = new Bytes(data);
  try {
    return png(b) ?? gif(b) ?? jpeg(b) ?? webp(b) ?? avif(b);
  } catch {
    return null;
  }
}
