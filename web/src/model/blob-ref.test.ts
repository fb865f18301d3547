import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  BlobTooLargeError,
  checkBlobSize,
  findBlobRefs,
  formatBlobRef,
  isBlobRef,
  parseBlobRef,
  prepareBlob,
  sha256Hex,
} from './blob-ref';

const H = 'ab'.repeat(32);

describe('blob references', () => {
  it.each([
    [`blob:${H}`, { hash: H, sealed: false }],
    [`eblob:${H}`, { hash: H, sealed: true }],
    [`blob:${H.toUpperCase()}`, null],
    [`blob:${H}x`, null],
    [`xblob:${H}`, null],
    [`blob:${H.slice(2)}`, null],
  ])('parses %s', (text, expected) => {
    expect(parseBlobRef(text)).toEqual(expected);
    expect(isBlobRef(text)).toBe(expected !== null);
  });

  it.each([null, undefined, 42, { hash: H }])('tells %s is not a reference', (value) => {
    expect(isBlobRef(value)).toBe(false);
  });

  it('writes references that parse back', () => {
    expect(parseBlobRef(formatBlobRef(H, true))).toEqual({ hash: H, sealed: true });
  });

  it('finds plain and sealed references inside encoded bytes', () => {
    const other = 'cd'.repeat(32);
    const bytes = new Uint8Array([0, 255, ...new TextEncoder().encode(`x blob:${H} \u0001eblob:${other}blob:short`)]);
    expect([...findBlobRefs(bytes)].sort()).toEqual([H, other]);
  });
});

describe('limits', () => {
  it.each([
    ['image/png', 52428800, true],
    ['image/png', 52428801, false],
    ['application/vnd.norvane.sealed', 52428864, true],
    ['application/vnd.norvane.sealed', 52428865, false],
  ])('%s of %d bytes is accepted: %s', (mime, size, ok) => {
    if (ok) expect(() => checkBlobSize(mime, size)).not.toThrow();
    else expect(() => checkBlobSize(mime, size)).toThrow(BlobTooLargeError);
  });

  it('tells the size in MB with one decimal and the plain limit', () => {
    const error = new BlobTooLargeError(60000000);
    expect(error.message).toBe('File is too large (57.2 MB). The limit is 50 MB.');
    expect(error.size).toBe(60000000);
    expect(new BlobTooLargeError(52428865).message).toBe('File is too large (50.0 MB). The limit is 50 MB.');
  });

  it('refuses a file over the limit without reading it', async () => {
    const file = new Blob([new Uint8Array(1)], { type: 'image/png' });
    Object.defineProperty(file, 'size', { value: 60000000 });
    Object.defineProperty(file, 'arrayBuffer', { value: () => Promise.reject(new Error('read')) });
    await expect(prepareBlob(file)).rejects.toThrow('File is too large (57.2 MB). The limit is 50 MB.');
  });
});

describe('hashing', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('hashes the same without WebCrypto', async () => {
    const bytes = new Uint8Array(100000).map((_, i) => i * 7);
    const withCrypto = await sha256Hex(bytes);
    vi.stubGlobal('crypto', { getRandomValues: crypto.getRandomValues.bind(crypto) });
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await sha256Hex(bytes)).toBe(withCrypto);
  });

  it('hashes as SHA-256 in lower-case hex', async () => {
    expect(await sha256Hex(new TextEncoder().encode('abc'))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });

  it('prepares a file without a type as octet-stream', async () => {
    const { ref, bytes } = await prepareBlob(new Blob(['abc']));
    expect(ref).toEqual({
      hash: 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
      mime: 'application/octet-stream',
      size: 3,
    });
    expect(bytes).toEqual(new TextEncoder().encode('abc'));
  });
});
