// Reading ZIP archives that come from outside. The central directory is walked here, not by a library, so that every
// check runs on the directory alone before a single byte is inflated.
//
// Layout read (all numbers little-endian):
//   end record      0x06054b50 | disk 2 | cd disk 2 | entries here 2 | entries 2 | cd size 4 | cd offset 4 | comment 2
//   ZIP64 locator   0x07064b50 | disk 4 | ZIP64 end offset 8 | disks 4            (20 bytes right before the end record)
//   ZIP64 end       0x06064b50 | size 8 | made 2 | needs 2 | disk 4 | cd disk 4 | entries here 8 | entries 8
//                   | cd size 8 | cd offset 8
//   directory entry 0x02014b50 | made 2 | needs 2 | flags 2 | method 2 | time 2 | date 2 | crc 4 | packed 4 | size 4
//                   | name 2 | extra 2 | comment 2 | disk 2 | internal 2 | external 4 | local offset 4 | name | extra
//   local header    0x04034b50 | needs 2 | flags 2 | method 2 | time 2 | date 2 | crc 4 | packed 4 | size 4
//                   | name 2 | extra 2 | name | extra | data
// Sizes and CRCs are taken from the directory: entries written with a data descriptor (flag bit 3) carry zeros in
// their local header. A 0xFFFFFFFF size or offset is found in the ZIP64 extra field (id 0x0001), in the order size,
// packed size, offset. Names are UTF-8 when flag bit 11 is set, else code page 437.
import { Inflate, inflateSync } from 'fflate';
import { TransferError } from './transfer-error';

export const ZIP_MAX_ENTRIES = 10000;
export const ZIP_MAX_UNCOMPRESSED_BYTES = 536870912;

/** A file to import: picked, dropped, or taken from an archive. */
export interface ImportFile {
  path: string;
  size: number;
  bytes(): Promise<Uint8Array>;
}

/** A file taken from an archive, with what its directory entry says of it. */
export interface ZipFile extends ImportFile {
  /** The name as stored, before normalising. */
  name: string;
  /** The CRC-32 the directory gives for the data. */
  crc: number;
  /** The inflated data (also what `bytes` gives). */
  data: Uint8Array;
}

export interface ReadZipOptions {
  maxEntries?: number;
  maxUncompressedBytes?: number;
  /** Inflate only the entries whose path this accepts; every check still covers the whole directory. */
  only?(path: string): boolean;
}

const END_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const ENTRY_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;
const END_SIZE = 22;
const MAX_COMMENT = 65535;
const FLAG_ENCRYPTED = 0x1;
const FLAG_UTF8 = 0x800;
const STORED = 0;
const DEFLATE = 8;
/** Deflate's largest expansion: a 258-byte match in two bits, four of them to a byte. */
const MAX_INFLATE_RATIO = 1032;
/** How far past an entry's declared size its inflation may run before it is stopped. */
const INFLATE_SLACK = 1024;
const MAX_PUSH = 65536;
// Entries packed this small inflate in one call into a buffer of their declared size plus one byte: memory never
// goes past it, and a bomb among them wastes at most 1032 times this much decoding before the archive is refused.
const WHOLE_INFLATE_MAX_PACKED = 65536;

const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

/** Thrown inside the walk for any structural fault; turned into the one "invalid-zip" message. */
class Malformed extends Error {}

interface DirectoryEntry {
  name: string;
  path: string;
  method: number;
  crc: number;
  packedSize: number;
  size: number;
  localOffset: number;
}

function invalid(entry?: string): TransferError {
  return new TransferError('invalid-zip', 'Invalid or corrupted ZIP archive.', entry);
}

function tooLarge(max: number): TransferError {
  return new TransferError('zip-too-large', `ZIP archive exceeds the maximum uncompressed size of ${max} bytes.`);
}

class Reader {
  private readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  private need(at: number, length: number): void {
    if (at < 0 || length < 0 || at + length > this.bytes.length) throw new Malformed();
  }
  u16(at: number): number {
    this.need(at, 2);
    return this.view.getUint16(at, true);
  }
  u32(at: number): number {
    this.need(at, 4);
    return this.view.getUint32(at, true);
  }
  u64(at: number): number {
    this.need(at, 8);
    const value = this.view.getBigUint64(at, true);
    if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw new Malformed();
    return Number(value);
  }
  slice(at: number, length: number): Uint8Array {
    this.need(at, length);
    return this.bytes.subarray(at, at + length);
  }
}

/** Where the end record starts, scanning back over at most the longest comment; -1 when there is none. */
export function findEndRecord(bytes: Uint8Array): number {
  const last = bytes.length - END_SIZE;
  const first = Math.max(0, last - MAX_COMMENT);
  for (let at = last; at >= first; at--) {
    if (
      bytes[at] === 0x50 &&
      bytes[at + 1] === 0x4b &&
      bytes[at + 2] === 0x05 &&
      bytes[at + 3] === 0x06
    ) {
      return at;
    }
  }
  return -1;
}

function decodeName(raw: Uint8Array, utf8: boolean): string {
  if (utf8) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(raw);
    } catch {
      throw new Malformed();
    }
  }
  let text = '';
  for (const byte of raw) text += byte < 0x80 ? String.fromCharCode(byte) : CP437_HIGH[byte - 0x80];
  return text;
}

/**
 * The entry path check: the name made into a relative path with "/" separators, or a "zip-slip" refusal naming it.
 * A trailing "/" (a folder entry) is kept.
 */
export function checkEntryPath(name: string): string {
  if (name.includes('\0')) throw new TransferError('zip-slip', `ZIP entry contains a null byte: ${name}`);
  const slashed = name.replace(/\\/g, '/');
  if (slashed.startsWith('/')) throw new TransferError('zip-slip', `ZIP entry has an absolute path: ${name}`);
  if (/^[A-Za-z]:/.test(slashed)) {
    throw new TransferError('zip-slip', `ZIP entry contains a Windows drive letter: ${name}`);
  }
  const segments = slashed.split('/');
  if (segments.includes('..')) throw new TransferError('zip-slip', `ZIP entry escapes archive root: ${name}`);
  const kept = segments.filter((segment) => segment !== '' && segment !== '.');
  const folder = slashed.endsWith('/') && kept.length > 0;
  return kept.join('/') + (folder ? '/' : '');
}

/** Files of the operating system, never of the user. */
export function isSkippedPath(path: string): boolean {
  const segments = path.toLowerCase().split('/');
  if (segments.includes('__macosx')) return true;
  const last = segments[segments.length - 1];
  return last === '.ds_store' || last === 'thumbs.db';
}

interface Directory {
  count: number;
  offset: number;
  size: number;
}

function readDirectoryPosition(reader: Reader): Directory {
  const end = findEndRecord(reader.bytes);
  if (end < 0) throw new Malformed();
  let count = reader.u16(end + 10);
  let size = reader.u32(end + 12);
  let offset = reader.u32(end + 16);
  if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) {
    const locator = end - 20;
    if (locator >= 0 && reader.u32(locator) === ZIP64_LOCATOR_SIGNATURE) {
      const zip64End = reader.u64(locator + 8);
      if (reader.u32(zip64End) !== ZIP64_END_SIGNATURE) throw new Malformed();
      count = reader.u64(zip64End + 32);
      size = reader.u64(zip64End + 40);
      offset = reader.u64(zip64End + 48);
    }
  }
  return { count, offset, size };
}

/** The ZIP64 extra field's values for the fields the directory entry left at their maximum. */
function applyZip64(reader: Reader, extraAt: number, extraLength: number, entry: DirectoryEntry): void {
  const wantSize = entry.size === 0xffffffff;
  const wantPacked = entry.packedSize === 0xffffffff;
  const wantOffset = entry.localOffset === 0xffffffff;
  if (!wantSize && !wantPacked && !wantOffset) return;
  let at = extraAt;
  const end = extraAt + extraLength;
  while (at + 4 <= end) {
    const id = reader.u16(at);
    const length = reader.u16(at + 2);
    if (at + 4 + length > end) throw new Malformed();
    if (id === 0x0001) {
      let field = at + 4;
      const take = () => {
        if (field + 8 > at + 4 + length) throw new Malformed();
        const value = reader.u64(field);
        field += 8;
        return value;
      };
      if (wantSize) entry.size = take();
      if (wantPacked) entry.packedSize = take();
      if (wantOffset) entry.localOffset = take();
      return;
    }
    at += 4 + length;
  }
  throw new Malformed();
}

/** Walks the central directory once: every entry with its stored name, nothing inflated. */
export function walkDirectory(
  bytes: Uint8Array,
  visit: (entry: DirectoryEntry, index: number) => void,
  maxEntries = Infinity,
): number {
  const reader = new Reader(bytes);
  const directory = readDirectoryPosition(reader);
  if (directory.count > maxEntries) throw tooMany(maxEntries);
  let at = directory.offset;
  for (let index = 0; index < directory.count; index++) {
    if (reader.u32(at) !== ENTRY_SIGNATURE) throw new Malformed();
    const flags = reader.u16(at + 8);
    const nameLength = reader.u16(at + 28);
    const extraLength = reader.u16(at + 30);
    const commentLength = reader.u16(at + 32);
    const name = decodeName(reader.slice(at + 46, nameLength), (flags & FLAG_UTF8) !== 0);
    const entry: DirectoryEntry = {
      name,
      path: '',
      method: reader.u16(at + 10),
      crc: reader.u32(at + 16),
      packedSize: reader.u32(at + 20),
      size: reader.u32(at + 24),
      localOffset: reader.u32(at + 42),
    };
    applyZip64(reader, at + 46 + nameLength, extraLength, entry);
    if (flags & FLAG_ENCRYPTED) throw new Malformed();
    visit(entry, index);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return directory.count;
}

function tooMany(max: number): TransferError {
  return new TransferError('zip-too-many-entries', `ZIP archive exceeds the maximum of ${max} entries.`);
}

function entryData(reader: Reader, entry: DirectoryEntry): Uint8Array {
  const local = entry.localOffset;
  if (reader.u32(local) !== LOCAL_SIGNATURE) throw new Malformed();
  const start = local + 30 + reader.u16(local + 26) + reader.u16(local + 28);
  return reader.slice(start, entry.packedSize);
}

/**
 * Inflates into at most the declared size. Input is pushed in pieces small enough that even deflate's largest
 * expansion cannot run more than a little past what is left, so a bomb stops almost as soon as it goes over.
 */
export function inflateBounded(packed: Uint8Array, declared: number, onOutput?: (length: number) => void): Uint8Array {
  if (packed.length > 0 && packed.length <= WHOLE_INFLATE_MAX_PACKED) return inflateWhole(packed, declared, onOutput);
  const out = new Uint8Array(declared);
  let produced = 0;
  let overflow = false;
  let done = false;
  const inflate = new Inflate((chunk, final) => {
    onOutput?.(chunk.length);
    if (produced + chunk.length > declared) overflow = true;
    else out.set(chunk, produced);
    produced += chunk.length;
    if (final) done = true;
  });
  let at = 0;
  while (!overflow && !done) {
    const left = declared - produced + INFLATE_SLACK;
    const step = Math.min(MAX_PUSH, Math.max(1, Math.floor(left / MAX_INFLATE_RATIO)));
    const end = Math.min(packed.length, at + step);
    try {
      inflate.push(packed.subarray(at, end), end === packed.length);
    } catch {
      throw new Malformed();
    }
    at = end;
    if (at === packed.length) break;
  }
  if (overflow || produced !== declared) throw new Malformed();
  return out;
}

/**
 * One call into a buffer one byte longer than declared: fflate writes nothing past a buffer it is given, so a
 * full buffer means the entry inflates to more than it says. Streaming would grow fflate's window on every piece.
 */
function inflateWhole(packed: Uint8Array, declared: number, onOutput?: (length: number) => void): Uint8Array {
  let result: Uint8Array;
  try {
    result = inflateSync(packed, { out: new Uint8Array(declared + 1) });
  } catch {
    throw new Malformed();
  }
  onOutput?.(result.length);
  if (result.length !== declared) throw new Malformed();
  return result;
}

/** Reads an archive from outside: every check on the directory first, then the kept entries inflated. */
export function readZip(bytes: Uint8Array, options: ReadZipOptions = {}): ZipFile[] {
  const maxEntries = options.maxEntries ?? ZIP_MAX_ENTRIES;
  const maxBytes = options.maxUncompressedBytes ?? ZIP_MAX_UNCOMPRESSED_BYTES;
  const kept: DirectoryEntry[] = [];
  let declaredTotal = 0;
  try {
    walkDirectory(
      bytes,
      (entry) => {
        const path = checkEntryPath(entry.name);
        if (path === '' || path.endsWith('/') || isSkippedPath(path)) return;
        if (entry.method !== STORED && entry.method !== DEFLATE) {
          throw new TransferError(
            'invalid-zip',
            `Unsupported ZIP compression method (${entry.method}) for "${path}".`,
          );
        }
        declaredTotal += entry.size;
        if (declaredTotal > maxBytes) throw tooLarge(maxBytes);
        entry.path = path;
        kept.push(entry);
      },
      maxEntries,
    );
  } catch (error) {
    if (error instanceof TransferError) throw error;
    throw invalid();
  }
  const reader = new Reader(bytes);
  const files: ZipFile[] = [];
  let total = 0;
  for (const entry of kept) {
    if (options.only && !options.only(entry.path)) continue;
    let data: Uint8Array;
    try {
      const packed = entryData(reader, entry);
      if (entry.method === STORED) {
        if (packed.length !== entry.size) throw new Malformed();
        data = packed;
      } else {
        data = inflateBounded(packed, entry.size);
      }
    } catch {
      throw invalid(entry.name);
    }
    total += data.length;
    if (total > maxBytes) throw tooLarge(maxBytes);
    files.push({
      path: entry.path,
      name: entry.name,
      size: data.length,
      crc: entry.crc,
      data,
      bytes: () => Promise.resolve(data),
    });
  }
  return files;
}
