// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { PENDING_UPLOAD_KEY } from '../model/names/storage-keys';
import { clearPendingUpload, PENDING_UPLOAD_TTL_MS, readPendingUpload } from './pending-upload';

const NOW = 1_800_000_000_000;

describe('the pending upload', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['nothing', null],
    ['not JSON', '{'],
    ['an empty workspace id', JSON.stringify({ workspaceId: '', at: NOW })],
    ['a time that is text', JSON.stringify({ workspaceId: 'w', at: String(NOW) })],
    ['seven days old', JSON.stringify({ workspaceId: 'w', at: NOW - PENDING_UPLOAD_TTL_MS })],
    ['a time to come', JSON.stringify({ workspaceId: 'w', at: NOW + 1 })],
  ])('reads %s as none', (_what, text) => {
    if (text !== null) localStorage.setItem(PENDING_UPLOAD_KEY, text);
    expect(readPendingUpload(NOW)).toBeNull();
  });

  it('reads a record within its seven days, and clearing removes it', () => {
    localStorage.setItem(PENDING_UPLOAD_KEY, JSON.stringify({ workspaceId: 'w', at: NOW - PENDING_UPLOAD_TTL_MS + 1, extra: 1 }));
    expect(readPendingUpload(NOW)).toEqual({ workspaceId: 'w', at: NOW - PENDING_UPLOAD_TTL_MS + 1 });
    clearPendingUpload();
    expect(readPendingUpload(NOW)).toBeNull();
  });
});
