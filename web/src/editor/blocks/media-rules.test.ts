import { describe, expect, it } from 'vitest';
import type { FileStatus } from '../core/editor-context';
import { arrowWidth, bookmarkHost, draggedWidth, fileStateView, imageSaveName, isTypedWebAddress, storedWidth } from './media-rules';

describe('typed addresses', () => {
  it.each([
    ['https://example.com/a.png', true],
    ['http://localhost/a.png', true],
    ['http://localhost:8080/x', true],
    ['http://intranet/x', false],
    ['https://example./a', false],
    ['ftp://example.com/a.png', false],
    ['javascript:alert(1)', false],
    ['example.com/a.png', false],
    ['  https://sub.example.org/path?q=1  ', true],
  ])('%s → %s', (address, taken) => {
    expect(isTypedWebAddress(address)).toBe(taken);
  });

  it.each([
    ['https://www.example.com/a', 'example.com'],
    ['https://WWW.example.com', 'example.com'],
    ['https://wwwexample.com', 'wwwexample.com'],
    ['https://docs.example.com/x', 'docs.example.com'],
  ])('a bookmark of %s shows %s', (url, host) => {
    expect(bookmarkHost(url)).toBe(host);
  });
});

describe('image widths', () => {
  it.each([
    [15, 20],
    [20, 20],
    [47.4, 47],
    [99.6, null],
    [100, null],
    [140, null],
    [Number.NaN, null],
  ])('%s%% is stored as %s', (percent, stored) => {
    expect(storedWidth(percent)).toBe(stored);
  });

  it.each([
    [null, 'ArrowLeft', 95],
    [null, 'ArrowRight', null],
    [50, 'ArrowRight', 55],
    [50, 'ArrowLeft', 45],
    [22, 'ArrowLeft', 20],
    [97, 'ArrowRight', null],
    [50, 'Enter', undefined],
  ])('width %s with %s → %s', (stored, key, next) => {
    expect(arrowWidth(stored, key)).toBe(next);
  });

  it('moves by twice the pointer movement against the column, on either side', () => {
    expect(draggedWidth(50, 72, 720, 'right')).toBe(70);
    expect(draggedWidth(50, 72, 720, 'left')).toBe(30);
    expect(draggedWidth(50, -720, 720, 'right')).toBe(20);
    expect(draggedWidth(80, 100, 720, 'right')).toBeNull();
  });
});

describe('save names', () => {
  it.each([
    ['a/b:c.jpeg', 'image/png', 'abc.png'],
    ['', 'image/gif', 'image.gif'],
    ['  Holiday \\ photo.final  ', 'image/jpeg', 'Holiday  photo.jpg'],
    ['scan.tar.gz', 'image/webp', 'scan.tar.webp'],
    ['.png', 'image/avif', 'image.avif'],
    ['report', 'image/png', 'report.png'],
    ['anything', 'application/pdf', null],
  ])('alt %j of %s → %s', (alt, mime, name) => {
    expect(imageSaveName(alt, mime)).toBe(name);
  });
});

describe('file state', () => {
  const base: FileStatus = { local: false, upload: { kind: 'none' }, onServer: null, canRemoveLocal: false };
  const now = 1_000_000;
  it.each<[string, FileStatus, boolean, string, string[]]>([
    ['found missing on loading, whatever else', { ...base, local: true, upload: { kind: 'uploading' } }, true, 'File missing', []],
    ['queued', { ...base, local: true, upload: { kind: 'queued' } }, false, 'Uploading…', []],
    ['uploading', { ...base, local: true, upload: { kind: 'uploading' } }, false, 'Uploading…', []],
    ['waiting for the network', { ...base, local: true, upload: { kind: 'offline' } }, false, 'Waiting for connection', []],
    ['retrying, no time known', { ...base, local: true, upload: { kind: 'retrying' } }, false, 'Upload failed · retrying…', ['retry-now']],
    ['retrying in 30 s', { ...base, local: true, upload: { kind: 'retrying', nextAt: now + 29_500 } }, false, 'Upload failed · retrying in 30 s', ['retry-now']],
    ['retrying in minutes', { ...base, local: true, upload: { kind: 'retrying', nextAt: now + 150_000 } }, false, 'Upload failed · retrying in 3 min', ['retry-now']],
    ['paused with the queue sentence', { ...base, local: true, upload: { kind: 'paused' }, uploadMessage: 'Storage is full' }, false, 'Storage is full', ['open-settings']],
    ['paused', { ...base, local: true, upload: { kind: 'paused' } }, false, 'Uploads are paused', ['open-settings']],
    ['failed with the queue sentence', { ...base, local: true, upload: { kind: 'failed' }, uploadMessage: 'Too large for the server' }, false, 'Too large for the server', ['retry', 'settings']],
    ['failed', { ...base, local: true, upload: { kind: 'failed' } }, false, 'Upload failed', ['retry', 'settings']],
    ['here and uploaded', { ...base, local: true, onServer: true, canRemoveLocal: true }, false, 'On this device', ['remove-local']],
    ['here, server unknown', { ...base, local: true, canRemoveLocal: true }, false, 'On this device', []],
    ['not here, not on the server', { ...base, onServer: false }, false, 'File missing', []],
    ['not here, on the server', { ...base, onServer: true }, false, 'Not downloaded', []],
    ['not here, server not asked', base, false, 'Not downloaded', []],
  ])('%s', (_case, status, missing, text, actions) => {
    expect(fileStateView(status, missing, now)).toEqual({ text, actions });
  });
});
