import { describe, expect, it } from 'vitest';
import {
  DocNameError,
  DocNameValidationError,
  formatDocName,
  indexDocName,
  kindPrefix,
  pageDocName,
  parseDocName,
  plainDocName,
  sealedDocName,
  workspaceIdOf,
  workspacePrefix,
  type DocName,
} from './doc-name';
import { isNodeId, isStoreId, newId, newStoreId } from './new-id';

describe('parseDocName', () => {
  const valid: [string, DocName][] = [
    ['ws:w1:index', { kind: 'index', workspaceId: 'w1' }],
    ['ws:w1:user:u1', { kind: 'user', workspaceId: 'w1', userId: 'u1' }],
    ['ws:w1:page:p1', { kind: 'page', workspaceId: 'w1', id: 'p1' }],
    ['ws:w1:db:d1', { kind: 'db', workspaceId: 'w1', id: 'd1' }],
    ['ws:w1:epage:p1', { kind: 'epage', workspaceId: 'w1', id: 'p1' }],
    ['ws:a_b-C:edb:d_1', { kind: 'edb', workspaceId: 'a_b-C', id: 'd_1' }],
  ];
  it.each(valid)('reads %s and writes it back unchanged', (text, record) => {
    expect(parseDocName(text)).toEqual(record);
    expect(formatDocName(record)).toBe(text);
  });

  const malformed = [
    'ws:w1:index:x',
    'ws:w1:user',
    'ws:w1:page',
    'ws:w1:page:',
    'ws:w1:page:p1:extra',
    'doc:w1:page:p1',
    'ws::page:p1',
    'ws:w1:note:n1',
    'ws:w 1:page:p1',
    'ws:w1:page:p\t1',
    'ws',
    '',
  ];
  it.each(malformed)('refuses %j as malformed', (text) => {
    expect(() => parseDocName(text)).toThrow(DocNameError);
    expect(() => parseDocName(text)).toThrow('Malformed doc name: ' + text);
  });
});

describe('formatDocName', () => {
  const refused: [string, unknown, string, string][] = [
    ['a workspace id with a blank', { kind: 'page', workspaceId: 'w 1', id: 'p1' }, 'invalid', 'must not contain ":" or whitespace'],
    ['an id with a colon', { kind: 'db', workspaceId: 'w1', id: 'a:b' }, 'invalid', 'must not contain ":" or whitespace'],
    ['a user id with a newline', { kind: 'user', workspaceId: 'w1', userId: 'u\n' }, 'invalid', 'must not contain ":" or whitespace'],
    ['an empty workspace id', { kind: 'index', workspaceId: '' }, 'too_short', 'workspaceId must contain at least 1 character'],
    ['a missing id', { kind: 'page', workspaceId: 'w1' }, 'missing', 'id is required'],
    ['an unknown kind', { kind: 'note', workspaceId: 'w1', id: 'n' }, 'unknown_kind', 'unknown doc kind: note'],
  ];
  it.each(refused)('refuses %s with a validation error', (_, record, issue, message) => {
    let error: unknown;
    try {
      formatDocName(record as DocName);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(DocNameValidationError);
    expect((error as DocNameValidationError).issue).toBe(issue);
    expect((error as Error).message).toBe(message);
  });
});

describe('sealed and plain names', () => {
  it('turns a page name into its sealed form and back', () => {
    expect(sealedDocName('ws:w1:page:p1')).toBe('ws:w1:epage:p1');
    expect(plainDocName('ws:w1:epage:p1')).toBe('ws:w1:page:p1');
    expect(sealedDocName('ws:w1:db:d1')).toBe('ws:w1:edb:d1');
    expect(plainDocName('ws:w1:edb:d1')).toBe('ws:w1:db:d1');
  });

  it('has no sealed form for an index, a user or an already sealed name', () => {
    for (const name of ['ws:w1:index', 'ws:w1:user:u1', 'ws:w1:epage:p1']) {
      expect(() => sealedDocName(name)).toThrow('No sealed form for: ' + name);
    }
  });

  it('has no plain form for a name that is not sealed', () => {
    for (const name of ['ws:w1:index', 'ws:w1:page:p1']) {
      expect(() => plainDocName(name)).toThrow('Not a sealed doc name: ' + name);
    }
  });

  it('reports a malformed text before asking for its forms', () => {
    expect(() => sealedDocName('ws:w1')).toThrow('Malformed doc name: ws:w1');
  });
});

describe('names of stored ids', () => {
  it('writes the same text as the checked form for valid ids', () => {
    expect(indexDocName('w1')).toBe(formatDocName({ kind: 'index', workspaceId: 'w1' }));
    expect(pageDocName('w1', 'p1')).toBe(formatDocName({ kind: 'page', workspaceId: 'w1', id: 'p1' }));
    expect(pageDocName('w1', 'p1').startsWith(kindPrefix('w1', 'page'))).toBe(true);
    expect(kindPrefix('w1', 'page').startsWith(workspacePrefix('w1'))).toBe(true);
  });

  it('names an id the checks would refuse as it was stored', () => {
    expect(pageDocName('w1', 'a b')).toBe('ws:w1:page:a b');
  });

  it.each([
    ['ws:w1:page:p1', 'w1'],
    ['ws:w1:index', 'w1'],
    ['ws::index', ''],
    ['ws', ''],
    ['meta', ''],
  ])('reads the workspace of %j as %j', (name, workspaceId) => {
    expect(workspaceIdOf(name)).toBe(workspaceId);
  });
});

describe('identifiers', () => {
  it('makes node ids of 21 URL-safe characters that use the whole alphabet', () => {
    const seen = new Set<string>();
    for (let i = 0; i < 2000; i++) {
      const id = newId();
      expect(id).toMatch(/^[A-Za-z0-9_-]{21}$/);
      expect(isNodeId(id)).toBe(true);
      for (const c of id) seen.add(c);
    }
    expect(seen.size).toBe(64);
  });

  it.each([['abc'], ['A'.repeat(22)], ['A'.repeat(20) + '.'], [42], [null]])('does not take %j for a node id', (v) => {
    expect(isNodeId(v)).toBe(false);
  });

  it('makes store ids of 32 lower-case hex digits', () => {
    const id = newStoreId();
    expect(id).toMatch(/^[0-9a-f]{32}$/);
    expect(isStoreId(id)).toBe(true);
    expect(isStoreId(id.toUpperCase())).toBe(false);
  });
});
