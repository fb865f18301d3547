import { describe, expect, it } from 'vitest';
import { emptyImportResult, type ImportResult } from './execute-plan';
import { groupWarnings, importNotice } from './import-texts';

const result = (extra: Partial<ImportResult>): ImportResult => ({ ...emptyImportResult('w'), ...extra });

describe('importNotice', () => {
  it.each<[Partial<ImportResult>, object]>([
    [{ pages: 2, databases: 1, files: 1 }, { title: 'Imported 2 pages, 1 database, 1 file' }],
    [{ pages: 1, warnings: [{ code: 'unresolved-link', message: 'x' }] }, { title: 'Imported 1 page', description: '1 warning.' }],
    [{ files: 3, warnings: [{ code: 'unresolved-link', message: 'x' }, { code: 'oversized-file', message: 'y' }] }, { title: 'Imported 3 files', description: '2 warnings.' }],
    [{ cancelled: true, pages: 4 }, { title: 'Import cancelled', description: 'Imported 4 pages before stopping.' }],
    [{ cancelled: true }, { title: 'Import cancelled', description: 'Imported notes before stopping.' }],
    [{}, { title: 'Imported notes' }],
  ])('%j', (extra, notice) => expect(importNotice(result(extra))).toEqual(notice));
});

describe('groupWarnings', () => {
  it('groups by code under the labels, in label order', () => {
    const groups = groupWarnings([
      { code: 'unresolved-link' as const, path: 'a.md' },
      { code: 'oversized-file' as const, path: 'v.mp4' },
      { code: 'unresolved-link' as const, path: 'b.md' },
    ]);
    expect(groups.map((group) => [group.label, group.items.map((item) => item.path)])).toEqual([
      ['Files over the size limit', ['v.mp4']],
      ['Links not found', ['a.md', 'b.md']],
    ]);
  });
});
