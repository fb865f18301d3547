import { describe, expect, it } from 'vitest';
import { offeredPresets, readDailyLimit, readToken, scopeSummary, tokenLine, usageText, type ApiToken, type TokenScope } from './api-tokens';
import { captureCurlSnippet, remoteMcpSnippet, snippetTabs } from './token-snippets';

describe('the daily limit field', () => {
  it.each([
    ['', { valid: true, limit: null }],
    ['   ', { valid: true, limit: null }],
    ['1', { valid: true, limit: 1 }],
    [' 50 ', { valid: true, limit: 50 }],
    ['1000000', { valid: true, limit: 1_000_000 }],
    ['0', { valid: false }],
    ['1.5', { valid: false }],
    ['1000001', { valid: false }],
    ['-3', { valid: false }],
    ['1e3', { valid: false }],
    ['12abc', { valid: false }],
  ])('reads %j', (typed, expected) => {
    expect(readDailyLimit(typed)).toEqual(expected);
  });
});

describe('what a token row says', () => {
  it.each([
    [['read', 'write', 'capture'], 'Read & write'],
    [['read', 'write'], 'Read & write'],
    [['write'], 'Write'],
    [['read', 'capture'], 'Read & capture'],
    [['read'], 'Read only'],
    [['capture'], 'Capture only'],
    [[], null],
  ] as [TokenScope[], string | null][])('sums %j up as %j', (scopes, summary) => {
    expect(scopeSummary(scopes)).toBe(summary);
  });

  it.each([
    ['one write and no limit', { scopes: ['write'], writesLast24h: 1 }, '1 change in the last 24 hours'],
    ['3 writes of a limit of 50', { scopes: ['read', 'write'], writesLast24h: 3, dailyWriteLimit: 50 }, '3 of 50 changes in the last 24 hours'],
    ['a write token that has not written', { scopes: ['write'] }, '0 changes in the last 24 hours'],
    ['a capture token with a limit', { scopes: ['capture'], dailyWriteLimit: 10 }, '0 of 10 changes in the last 24 hours'],
    ['a read-only token', { scopes: ['read'], writesLast24h: 0, dailyWriteLimit: null }, null],
  ] as [string, Pick<ApiToken, 'scopes' | 'writesLast24h' | 'dailyWriteLimit'>, string | null][])('tells the usage of %s', (_name, token, text) => {
    expect(usageText(token)).toBe(text);
  });

  const base: ApiToken = {
    id: 't1',
    name: 'CLI',
    workspaceName: 'Team',
    scopes: ['read'],
    start: 'nvt_abcd',
    createdAt: '2026-01-05T10:00:00Z',
    lastUsedAt: null,
    expiresAt: null,
  };
  const now = Date.parse('2026-03-01T12:00:00Z');

  it.each([
    ['a fresh read token', base, 'Team · Read only · nvt_abcd… · Created Jan 5, 2026 · Never used · No expiry'],
    [
      'an expired write token of a deleted workspace',
      { ...base, workspaceName: null, scopes: ['write'], lastUsedAt: '2026-02-01T00:00:00Z', expiresAt: '2026-03-01T12:00:00Z', writesLast24h: 2 },
      'Unknown workspace · Write · nvt_abcd… · Created Jan 5, 2026 · Last used Feb 1, 2026 · Expired Mar 1, 2026 · 2 changes in the last 24 hours',
    ],
    ['a token that expires later', { ...base, expiresAt: '2026-12-31T12:00:00Z' }, 'Team · Read only · nvt_abcd… · Created Jan 5, 2026 · Never used · Expires Dec 31, 2026'],
  ] as [string, ApiToken, string][])('lines up %s', (_name, token, line) => {
    expect(tokenLine(token, now)).toBe(line);
  });

  it('reads a listed token loosely, dropping what it cannot use', () => {
    expect(readToken({ id: 'x', name: 5, scopes: ['read', 'admin'], start: 'ab', createdAt: 'c', lastUsedAt: '', dailyWriteLimit: -1 })).toEqual({
      id: 'x',
      name: '',
      workspaceName: null,
      scopes: ['read'],
      start: 'ab',
      createdAt: 'c',
      lastUsedAt: null,
      expiresAt: null,
      dailyWriteLimit: null,
    });
    expect(readToken({ name: 'no id' })).toBeNull();
  });
});

describe('permissions and snippets', () => {
  it('offers a viewer only the read-only preset', () => {
    expect(offeredPresets('viewer').map((preset) => preset.label)).toEqual(['Read only (CLI, MCP)']);
    expect(offeredPresets('member').map((preset) => preset.id)).toEqual(['read-write', 'read', 'capture']);
  });

  it.each([
    [['read'], ['cli', 'mcp']],
    [['capture'], ['capture']],
    [['read', 'write', 'capture'], ['cli', 'mcp', 'capture']],
  ] as [TokenScope[], string[]][])('gives a %j token the tabs %j', (scopes, tabs) => {
    expect(snippetTabs(scopes)).toEqual(tabs);
  });

  it('writes the capture command over four lines and the MCP setting as indented JSON', () => {
    expect(captureCurlSnippet('https://notes.example.org', 'TOKEN')).toBe(
      [
        'curl -X POST https://notes.example.org/api/v1/capture \\',
        '  -H "Authorization: Bearer TOKEN" \\',
        '  -H "Content-Type: application/json" \\',
        `  -d '{"url":"https://example.com/article"}'`,
      ].join('\n'),
    );
    expect(JSON.parse(remoteMcpSnippet('https://n.example', 'T'))).toEqual({ mcpServers: { norvane: { url: 'https://n.example/api/v1/mcp', headers: { Authorization: 'Bearer T' } } } });
    expect(remoteMcpSnippet('https://n.example', 'T').split('\n')[1]).toBe('  "mcpServers": {');
  });
});
