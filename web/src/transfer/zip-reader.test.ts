import { describe, expect, it } from 'vitest';
import { deflateSync, zipSync } from 'fflate';
import { deflateBomb, handZip, type HandEntry } from './testing/hand-zip';
import { inflateBounded, readZip } from './zip-reader';
import { TransferError, transferErrorText } from './transfer-error';

const text = (value: string) => new TextEncoder().encode(value);
const read = (entries: HandEntry[], options = {}) => readZip(handZip(entries), options);

function refusal(run: () => unknown): { code: string; message: string } {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(TransferError);
    return { code: (error as TransferError).code, message: (error as TransferError).message };
  }
  throw new Error('expected a refusal');
}

describe('readZip entry paths', () => {
  it.each([
    ['../a', 'ZIP entry escapes archive root: ../a'],
    ['a/../../b', 'ZIP entry escapes archive root: a/../../b'],
    ['/x', 'ZIP entry has an absolute path: /x'],
    ['C:x', 'ZIP entry contains a Windows drive letter: C:x'],
    ['a\\..\\b', 'ZIP entry escapes archive root: a\\..\\b'],
    ['\\abs', 'ZIP entry has an absolute path: \\abs'],
    ['a\0b', 'ZIP entry contains a null byte: a\0b'],
  ])('refuses %j as zip-slip naming it', (name, message) => {
    const entries = [{ name: 'fine.txt', data: text('ok') }, { name, data: text('bad') }];
    expect(refusal(() => read(entries))).toEqual({ code: 'zip-slip', message });
  });

  it('refuses an unsafe folder entry too, before anything is inflated', () => {
    expect(refusal(() => read([{ name: '../up/' }])).code).toBe('zip-slip');
  });

  it('drops "." and empty segments and skips folders and system files', async () => {
    const files = read([
      { name: './a/./b', data: text('one') },
      { name: 'dir/' },
      { name: 'x//y.txt', data: text('two') },
      { name: '__MACOSX/x', data: text('no') },
      { name: 'deep/__macosx/._y', data: text('no') },
      { name: 'pics/THUMBS.DB', data: text('no') },
      { name: '.DS_Store', data: text('no') },
      { name: './', data: new Uint8Array() },
    ]);
    expect(files.map((f) => f.path)).toEqual(['a/b', 'x/y.txt']);
    expect(new TextDecoder().decode(await files[0].bytes())).toBe('one');
    expect(files[0].size).toBe(3);
  });
});

describe('readZip limits', () => {
  it('refuses 10001 entries even when most are folders', () => {
    const entries: HandEntry[] = Array.from({ length: 10001 }, (_, i) => ({ name: `f${i}/` }));
    entries[0] = { name: 'a.txt', data: text('a') };
    expect(refusal(() => read(entries))).toEqual({
      code: 'zip-too-many-entries',
      message: 'ZIP archive exceeds the maximum of 10000 entries.',
    });
  });

  it('reads exactly the maximum, and a caller may lower it', () => {
    const entries: HandEntry[] = Array.from({ length: 3 }, (_, i) => ({ name: `f${i}.txt`, data: text('x') }));
    expect(read(entries, { maxEntries: 3 })).toHaveLength(3);
    expect(refusal(() => read(entries, { maxEntries: 2 })).code).toBe('zip-too-many-entries');
  });

  it('refuses declared sizes past the limit from the directory alone', () => {
    // The data is not even deflate: had any entry been inflated, the answer would be "invalid-zip".
    const junk = new Uint8Array([0xff, 0xff, 0xff]);
    const entries = [
      { name: 'a', method: 8, packed: junk, declaredSize: 600 },
      { name: 'b', method: 8, packed: junk, declaredSize: 500 },
    ];
    expect(refusal(() => read(entries, { maxUncompressedBytes: 1000 }))).toEqual({
      code: 'zip-too-large',
      message: 'ZIP archive exceeds the maximum uncompressed size of 1000 bytes.',
    });
  });

  it('refuses a compression method other than stored or deflate, naming it and the path', () => {
    const entries = [{ name: 'ok.txt', data: text('fine') }, { name: './docs/x.bin', method: 12, data: text('bz') }];
    expect(refusal(() => read(entries))).toEqual({
      code: 'invalid-zip',
      message: 'Unsupported ZIP compression method (12) for "docs/x.bin".',
    });
  });
});

describe('readZip bounded inflation', () => {
  it('stops 1 KB declared that inflates to 1 GB within about 1 KB of output', () => {
    const bomb = deflateBomb(Math.ceil(2 ** 30 / 258));
    let output = 0;
    expect(() => inflateBounded(bomb, 1024, (length) => (output += length))).toThrow();
    expect(output).toBeLessThanOrEqual(1024 + 2 * 1032);
    expect(refusal(() => read([{ name: 'bomb', method: 8, packed: bomb, declaredSize: 1024 }]))).toEqual({
      code: 'invalid-zip',
      message: 'Invalid or corrupted ZIP archive.',
    });
  });

  it.each([
    ['a packed size read in one call', 30_000],
    ['a packed size read in pieces', 2 ** 30 / 258],
  ])('keeps a bomb of %s within its declared size', (_, matches) => {
    const bomb = deflateBomb(Math.ceil(matches));
    let output = 0;
    expect(() => inflateBounded(bomb, 1024, (length) => (output += length))).toThrow();
    expect(output).toBeLessThanOrEqual(1024 + 2 * 1032);
  });

  it.each([
    ['exactly declared', 4096, true],
    ['one byte short', 4097, false],
    ['one byte over', 4095, false],
  ])('takes a small deflated entry that inflates to %s only when it matches', (_, declaredSize, ok) => {
    const data = new Uint8Array(4096).map((_, i) => (i * 7) % 251);
    const run = () => read([{ name: 'x', data, declaredSize }]);
    if (ok) expect(run()[0].data).toEqual(data);
    else expect(refusal(run).code).toBe('invalid-zip');
  });

  it.each([
    ['more than declared', 99],
    ['less than declared', 101],
  ])('refuses an entry that inflates to %s', (_, declaredSize) => {
    const data = new Uint8Array(100).fill(7);
    expect(refusal(() => read([{ name: 'x', data, declaredSize }])).code).toBe('invalid-zip');
  });

  it('inflates an entry that compresses far, in small pieces near its end', () => {
    const data = new Uint8Array(3_000_000);
    for (let i = 0; i < data.length; i += 4096) data[i] = i & 0xff;
    const [file] = read([{ name: 'big', data }]);
    expect(Buffer.compare(file.data, data)).toBe(0);
  });

  it.each([
    ['truncated deflate data', { name: 'x', method: 8, packed: deflateSync(text('hello')).subarray(0, 3), declaredSize: 5 }],
    ['stored data shorter than declared', { name: 'x', method: 0, data: text('abc'), declaredSize: 4 }],
  ])('refuses %s', (_, entry) => {
    expect(refusal(() => read([entry as HandEntry]))).toEqual({
      code: 'invalid-zip',
      message: 'Invalid or corrupted ZIP archive.',
    });
  });
});

describe('readZip archive forms', () => {
  it('reads ZIP64 sizes, offsets and end record', () => {
    const bytes = handZip([{ name: 'a.txt', data: text('sixty-four'), zip64: true }], { zip64End: true });
    const [file] = readZip(bytes);
    expect(new TextDecoder().decode(file.data)).toBe('sixty-four');
  });

  it('takes sizes from the directory when the local header leaves them to a data descriptor', () => {
    const [file] = read([{ name: 'd.txt', data: text('described later'), descriptor: true }]);
    expect(new TextDecoder().decode(file.data)).toBe('described later');
  });

  it('reads names as UTF-8 when flagged and as code page 437 otherwise', () => {
    const files = read([
      { name: 'Café/ünï.txt', data: text('u'), utf8: true },
      { name: new Uint8Array([0x82, 0x74, 0xe1, 0x2e, 0x74]), data: text('c') },
    ]);
    expect(files.map((f) => f.path)).toEqual(['Café/ünï.txt', 'étß.t']);
  });

  it('reads an archive with a trailing comment and gives the stored CRC', () => {
    const bytes = zipSync({ 'n.txt': text('note') });
    const withComment = handZip([{ name: 'n.txt', data: text('note') }], { comment: 'x'.repeat(300) });
    expect(readZip(bytes)[0].crc).toBe(readZip(withComment)[0].crc);
  });

  it.each([
    ['empty bytes', new Uint8Array()],
    ['plain text', text('not an archive at all, just words')],
    ['an archive cut short', handZip([{ name: 'a', data: text('abc') }]).subarray(0, 40)],
    ['an encrypted entry', (() => {
      const bytes = handZip([{ name: 'a', method: 0, data: text('abc') }]);
      const dir = bytes.findLastIndex((_, i) => bytes[i] === 0x50 && bytes[i + 1] === 0x4b && bytes[i + 2] === 1);
      bytes[dir + 8] |= 1;
      return bytes;
    })()],
  ])('refuses %s as invalid-zip', (_, bytes) => {
    expect(refusal(() => readZip(bytes)).code).toBe('invalid-zip');
  });

  it('gives an empty list for an archive with only folders', () => {
    expect(read([{ name: 'a/' }, { name: 'b/' }])).toEqual([]);
  });
});

describe('transferErrorText', () => {
  it.each([
    ['invalid-zip', 'That file is not a valid ZIP archive.'],
    ['zip-slip', 'The ZIP archive contains unsafe file paths and was rejected.'],
    ['zip-too-many-entries', 'The ZIP archive has too many files to import at once.'],
    ['zip-too-large', 'The ZIP archive expands past the maximum allowed size.'],
    ['not-found', 'The selected item could not be found.'],
    ['unsupported-format', 'This file format is not supported.'],
    ['cancelled', 'The transfer was cancelled.'],
    ['locked', 'This is end-to-end encrypted. Unlock encrypted pages on this device to export it.'],
  ] as const)('%s', (code, expected) => {
    expect(transferErrorText(new TransferError(code, 'inner'))).toBe(expected);
  });

  it('shows any other error by its own message', () => {
    expect(transferErrorText(new Error('disk gone'))).toBe('disk gone');
    expect(transferErrorText({ code: 'toString', message: 'x' })).toBe('[object Object]');
  });
});
