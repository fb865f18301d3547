import { describe, expect, it } from 'vitest';
import {
  downloadExtension, kindLabel, pausedText, refusalReason, refusedFileName, refusedText, retryingText, retryReason,
  triedText, uploadingText, uploadStatusLine,
} from './upload-texts';

const counts = (queued: number, uploading: number, retrying: number, failed: number) => ({ queued, uploading, retrying, failed });

describe('upload texts', () => {
  it.each([
    [pausedText({ status: 507, code: 'QUOTA_EXCEEDED' }), 'Uploads are paused: storage full'],
    [pausedText({ status: 403 }), "Uploads are paused: you can't add files to this workspace"],
    [pausedText({ status: 403, code: 'QUOTA_EXCEEDED' }), 'Uploads are paused: storage full'],
    [pausedText({ status: 503 }), 'Uploads are paused: the server is not taking files right now'],
    [retryingText(1), '1 upload failing'],
    [retryingText(3), '3 uploads failing'],
    [refusedText(1), "1 file couldn't upload"],
    [refusedText(2), "2 files couldn't upload"],
    [uploadingText(1), 'Uploading 1 file…'],
    [uploadingText(4), 'Uploading 4 files…'],
    [triedText(1), 'Tried 1 time'],
    [triedText(5), 'Tried 5 times'],
  ])('%s', (text, expected) => {
    expect(text).toBe(expected);
  });

  it.each([
    [{ status: 0 }, null],
    [{ status: 503, code: 'STORAGE_UNAVAILABLE' }, "The server's file storage isn't working"],
    [{ status: 429 }, 'Server busy'],
    [{ status: 500 }, 'Server error (500)'],
    [{ status: 503 }, 'Server error (503)'],
    [{ status: 409 }, 'The server answered 409'],
  ])('retry reason of %o', (record, text) => {
    expect(retryReason(record)).toBe(text);
  });

  it.each([
    [413, 10485760, 'Too large for this server (limit 10 MB)'],
    [413, 52428800, 'Too large for this server (limit 50 MB)'],
    [415, 0, 'This server only accepts images'],
    [400, 0, 'The server refused this file'],
  ])('refusal reason of %i', (status, limit, text) => {
    expect(refusalReason({ status }, limit)).toBe(text);
  });

  it.each([
    [null, counts(0, 0, 0, 0), null],
    [{ status: 507, code: 'QUOTA_EXCEEDED' }, counts(1, 0, 2, 1), 'Uploads paused: storage full'],
    [{ status: 403 }, counts(1, 0, 0, 0), 'Uploads paused'],
    [null, counts(0, 1, 1, 2), '3 uploads failing'],
    [null, counts(0, 1, 0, 1), "1 file couldn't upload"],
    [null, counts(3, 2, 0, 0), 'Uploading 2 files…'],
    [null, counts(3, 0, 0, 0), null],
  ])('status line while paused %o with %o', (paused, c, text) => {
    expect(uploadStatusLine(paused, c)).toBe(text);
  });

  it.each([
    ['image/jpeg', 'jpg', 'JPEG image'],
    ['image/svg+xml', 'svg', 'SVG image'],
    ['image/heic', 'heic', 'Image'],
    ['application/pdf', 'pdf', 'PDF document'],
    ['text/plain', 'txt', 'Text file'],
    ['audio/mpeg', 'mpeg', 'audio/mpeg'],
    ['application/vnd.norvane.sealed', 'bin', 'application/vnd.norvane.sealed'],
    ['application/x-tar', 'bin', 'application/x-tar'],
    ['', 'bin', 'File'],
  ])('%s downloads as .%s and reads as %s', (type, extension, kind) => {
    expect([downloadExtension(type), kindLabel(type)]).toEqual([extension, kind]);
  });

  it('names a refused file by its hash', () => {
    expect(refusedFileName('0123456789abcdef'.repeat(4), 'image/png')).toBe('01234567.png');
  });
});
