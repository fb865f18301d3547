import { describe, expect, it } from 'vitest';
import type { ServerInfo } from '../session/server-info-shape';
import { imagesOnlyServer, uploadLimit } from './limits';

const info = (limits?: ServerInfo['limits']): ServerInfo =>
  ({ name: 'S', version: '1.0.0', hasUsers: true, signup: 'open', email: true, ...(limits ? { limits } : {}) });

describe('upload limit', () => {
  it.each([
    ['a local workspace', false, info({ maxFileBytes: 1 }), 52428800],
    ['a syncing workspace before the server information loads', true, undefined, 52428800],
    ['a syncing workspace with no server information', true, null, 52428800],
    ['the server limit', true, info({ maxFileBytes: 10485760 }), 10485760],
    ['limits without a size', true, info({}), 20971520],
    ['a server limit above the local store', true, info({ maxFileBytes: 104857600 }), 52428800],
    ['an images-only server', true, info(), 20971520],
  ])('%s', (_name, syncs, server, limit) => {
    expect(uploadLimit(syncs, server)).toBe(limit);
  });

  it.each([
    ['no limits object', true, info(), true],
    ['an empty limits object', true, info({}), false],
    ['not loaded', true, undefined, false],
    ['a local workspace', false, info(), false],
  ])('images only: %s', (_name, syncs, server, only) => {
    expect(imagesOnlyServer(syncs, server)).toBe(only);
  });
});
