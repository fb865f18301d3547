import { describe, expect, it } from 'vitest';
import { HTTPS_ONLY, NOT_AN_ADDRESS, isOlderVersion, normaliseServerInfo, parseServerAddress, serverLabel } from './normalise';

const BASE = { name: 'Home', version: '1.2.0', hasUsers: true, signup: 'open' };

describe('normaliseServerInfo', () => {
  it.each([
    ['a bad signup', { ...BASE, signup: 'invite' }, null],
    ['a missing version', { name: 'x', hasUsers: true, signup: 'open' }, null],
    ['hasUsers as text', { ...BASE, hasUsers: 'yes' }, null],
    ['an array', [BASE], null],
    ['the bare members', BASE, { ...BASE, email: false }],
    ['extra members, kept as received', { ...BASE, region: 'eu' }, { ...BASE, region: 'eu', email: false }],
    ['email only when exactly true', { ...BASE, email: 'true' }, { ...BASE, email: false }],
    ['a url that is not text', { ...BASE, url: 5 }, { ...BASE, email: false }],
    ['linkPreviews false alone', { ...BASE, features: { linkPreviews: false } }, { ...BASE, email: false, features: { linkPreviews: false } }],
    ['no feature members', { ...BASE, features: { rowNumbers: true } }, { ...BASE, email: false }],
    ['e2ee alone', { ...BASE, features: { e2ee: true, aiChatSync: 1 } }, { ...BASE, email: false, features: { linkPreviews: false, e2ee: true } }],
    ['an ai model of ""', { ...BASE, features: { ai: { enabled: true, model: '' } } }, { ...BASE, email: false, features: { linkPreviews: false, ai: { enabled: true } } }],
    ['an ai model while off', { ...BASE, features: { ai: { enabled: false, model: 'm' } } }, { ...BASE, email: false, features: { linkPreviews: false, ai: { enabled: false } } }],
    ['an ai without enabled', { ...BASE, features: { ai: { model: 'm' } } }, { ...BASE, email: false }],
    ['maxFileBytes 5', { ...BASE, limits: { maxFileBytes: 5 } }, { ...BASE, email: false, limits: { maxFileBytes: 5 } }],
    ['maxFileBytes 0', { ...BASE, limits: { maxFileBytes: 0 } }, { ...BASE, email: false, limits: {} }],
    ['maxFileBytes -1', { ...BASE, limits: { maxFileBytes: -1 } }, { ...BASE, email: false, limits: {} }],
    ['maxFileBytes "5"', { ...BASE, limits: { maxFileBytes: '5' } }, { ...BASE, email: false, limits: {} }],
    ['maxFileBytes Infinity', { ...BASE, limits: { maxFileBytes: Infinity } }, { ...BASE, email: false, limits: {} }],
    ['no limits at all', { ...BASE, limits: null }, { ...BASE, email: false }],
    ['auth.google', { ...BASE, auth: { google: true } }, { ...BASE, email: false, auth: { google: true } }],
    ['auth.google as text', { ...BASE, auth: { google: 'on' } }, { ...BASE, email: false }],
  ])('reads %s', (_name, answer, expected) => {
    expect(normaliseServerInfo(answer)).toEqual(expected);
  });
});

describe('isOlderVersion than 0.1.0', () => {
  it.each([
    ['0.0.9-rc1', true],
    ['0.1', false],
    ['0.1.0', false],
    ['v1.0', true],
    ['0.10.0', false],
    ['1', false],
    ['', true],
  ])('%s: %s', (version, older) => {
    expect(isOlderVersion(version, '0.1.0')).toBe(older);
  });
});

describe('parseServerAddress', () => {
  it.each([
    ['', { error: NOT_AN_ADDRESS }],
    ['   ', { error: NOT_AN_ADDRESS }],
    ['example.com', { origin: 'https://example.com' }],
    ['http://x', { error: HTTPS_ONLY }],
    ['ftp://x', { error: NOT_AN_ADDRESS }],
    [' HTTPS://Example.com:8443/p ', { origin: 'https://example.com:8443' }],
    ['https://exa mple.com', { error: NOT_AN_ADDRESS }],
  ])('%j', (typed, expected) => {
    expect(parseServerAddress(typed)).toEqual(expected);
  });
});

describe('serverLabel', () => {
  it.each([
    ['https://cloud.norvane.app', 'Norvane Cloud'],
    ['https://notes.home.test:8443', 'Self-hosted · notes.home.test:8443'],
    [null, 'Self-hosted'],
  ])('%s', (server, label) => {
    expect(serverLabel(null, server)).toBe(label);
  });
});
