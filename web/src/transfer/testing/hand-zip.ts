// Archives built byte by byte, so that tests can write what no well-behaved writer would: unsafe names, odd methods,
// lying sizes, ZIP64 fields, data descriptors, code page 437 names.
import { deflateSync } from 'fflate';
import { crc32 } from '../crc32';

export interface HandEntry {
  /** The stored name, as bytes or as UTF-8 text. */
  name: string | Uint8Array;
  data?: Uint8Array;
  /** 0 stored, 8 deflate (the default for data), or any other number written as it is. */
  method?: number;
  /** Packed bytes to write instead of the data's own. */
  packed?: Uint8Array;
  /** The uncompressed size the directory declares (the data's length unless given). */
  declaredSize?: number;
  crc?: number;
  utf8?: boolean;
  /** Sizes and offset only in the ZIP64 extra field. */
  zip64?: boolean;
  /** Sizes and CRC zero in the local header, a descriptor after the data. */
  descriptor?: boolean;
}

class Bytes {
  readonly parts: number[] = [];
  u8(...values: number[]) {
    this.parts.push(...values.map((v) => v & 0xff));
  }
  u16(value: number) {
    this.u8(value, value >>> 8);
  }
  u32(value: number) {
    this.u8(value, value >>> 8, value >>> 16, value >>> 24);
  }
  u64(value: number) {
    this.u32(value >>> 0);
    this.u32(Math.floor(value / 2 ** 32));
  }
  bytes(data: Uint8Array) {
    for (const byte of data) this.parts.push(byte);
  }
  get length() {
    return this.parts.length;
  }
}

export function handZip(entries: HandEntry[], options: { zip64End?: boolean; comment?: string } = {}): Uint8Array {
  const out = new Bytes();
  const central = new Bytes();
  for (const entry of entries) {
    const name = typeof entry.name === 'string' ? new TextEncoder().encode(entry.name) : entry.name;
    const data = entry.data ?? new Uint8Array();
    const method = entry.method ?? (data.length ? 8 : 0);
    const packed = entry.packed ?? (method === 8 ? deflateSync(data) : data);
    const size = entry.declaredSize ?? data.length;
    const crc = entry.crc ?? crc32(data);
    const flags = (entry.utf8 ? 0x800 : 0) | (entry.descriptor ? 0x8 : 0);
    const offset = out.length;
    const zip64Extra = new Bytes();
    if (entry.zip64) {
      zip64Extra.u16(1);
      zip64Extra.u16(24);
      zip64Extra.u64(size);
      zip64Extra.u64(packed.length);
      zip64Extra.u64(offset);
    }
    out.u32(0x04034b50);
    out.u16(20);
    out.u16(flags);
    out.u16(method);
    out.u32(0);
    out.u32(entry.descriptor ? 0 : crc);
    out.u32(entry.descriptor ? 0 : packed.length);
    out.u32(entry.descriptor ? 0 : size);
    out.u16(name.length);
    out.u16(0);
    out.bytes(name);
    out.bytes(packed);
    if (entry.descriptor) {
      out.u32(0x08074b50);
      out.u32(crc);
      out.u32(packed.length);
      out.u32(size);
    }
    central.u32(0x02014b50);
    central.u16(20);
    central.u16(20);
    central.u16(flags);
    central.u16(method);
    central.u32(0);
    central.u32(crc);
    central.u32(entry.zip64 ? 0xffffffff : packed.length);
    central.u32(entry.zip64 ? 0xffffffff : size);
    central.u16(name.length);
    central.u16(zip64Extra.length);
    central.u16(0);
    central.u16(0);
    central.u16(0);
    central.u32(0);
    central.u32(entry.zip64 ? 0xffffffff : offset);
    central.bytes(name);
    central.bytes(new Uint8Array(zip64Extra.parts));
  }
  const centralOffset = out.length;
  out.bytes(new Uint8Array(central.parts));
  if (options.zip64End) {
    const zip64EndOffset = out.length;
    out.u32(0x06064b50);
    out.u64(44);
    out.u16(45);
    out.u16(45);
    out.u32(0);
    out.u32(0);
    out.u64(entries.length);
    out.u64(entries.length);
    out.u64(central.length);
    out.u64(centralOffset);
    out.u32(0x07064b50);
    out.u32(0);
    out.u64(zip64EndOffset);
    out.u32(1);
  }
  const comment = new TextEncoder().encode(options.comment ?? '');
  out.u32(0x06054b50);
  out.u16(0);
  out.u16(0);
  out.u16(options.zip64End ? 0xffff : entries.length);
  out.u16(options.zip64End ? 0xffff : entries.length);
  out.u32(options.zip64End ? 0xffffffff : central.length);
  out.u32(options.zip64End ? 0xffffffff : centralOffset);
  out.u16(comment.length);
  out.bytes(comment);
  return new Uint8Array(out.parts);
}

/**
 * A deflate stream in fixed Huffman codes: one zero byte, then `matches` copies of 258 bytes at distance 1, so it
 * inflates to 1 + 258 × matches zeros from 13 bits a match.
 */
export function deflateBomb(matches: number): Uint8Array {
  const out: number[] = [];
  let bits = 0;
  let count = 0;
  const put = (value: number, length: number) => {
    for (let i = 0; i < length; i++) {
      bits |= ((value >>> i) & 1) << count;
      if (++count === 8) {
        out.push(bits);
        bits = 0;
        count = 0;
      }
    }
  };
  // Huffman codes go most significant bit first.
  const code = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) put((value >>> i) & 1, 1);
  };
  put(1, 1); // last block
  put(1, 2); // fixed codes
  code(0x30, 8); // literal 0
  for (let i = 0; i < matches; i++) {
    code(0b11000101, 8); // length 258
    code(0, 5); // distance 1
  }
  code(0, 7); // end of block
  if (count) out.push(bits);
  return new Uint8Array(out);
}
