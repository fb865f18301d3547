import { describe, expect, it } from 'vitest';
import { inferColumn, readDateText, tableToDatabase } from './infer-column';

describe('inferColumn', () => {
  it.each<[string, string, string[], object, unknown[]]>([
    ['yes and no', 'Done', ['yes', 'No', '', '✓', 'unchecked'], { type: 'checkbox' }, [true, false, null, true, false]],
    ['yes and no with a stray value', 'Done', ['yes', 'no', 'maybe'], { type: 'text' }, ['yes', 'no', 'maybe']],
    ['dollars with and without groups', 'Price', ['$1,200', '$5', '-$3.50'], { type: 'number', numberConfig: { format: 'currency', currency: 'USD' } }, [1200, 5, -3.5]],
    ['percentages keep the written number', 'Share', ['50%', '12.5%'], { type: 'number', numberConfig: { format: 'percent' } }, [50, 12.5]],
    ['a negative in parentheses', 'Delta', ['(5)', '1,000', '7'], { type: 'number', numberConfig: { format: 'commas' } }, [-5, 1000, 7]],
    ['plain numbers and the minus sign', 'N', ['3', '\u22124', '+2.25'], { type: 'number', numberConfig: { format: 'plain' } }, [3, -4, 2.25]],
    ['mixed symbols are plain numbers', 'N', ['$3', '€4'], { type: 'number', numberConfig: { format: 'plain' } }, [3, 4]],
    ['a currency and a percent sign together are text', 'N', ['$5%'], { type: 'text' }, ['$5%']],
    ['days, times and ranges', 'When', ['2024-02-29', '2024-03-01T10:30:00Z', 'March 5, 2024', 'Jan 2, 2024 10:00 AM (CET)', '2024-01-01 -> 2024-01-03'], { type: 'date' }, [{ start: '2024-02-29' }, { start: '2024-03-01' }, { start: '2024-03-05' }, { start: '2024-01-02' }, { start: '2024-01-01', end: '2024-01-03' }]],
    ['the 30th of February', 'When', ['2024-02-28', '2024-02-30'], { type: 'text' }, ['2024-02-28', '2024-02-30']],
    ['a range ending before it starts', 'When', ['2024-01-03 → 2024-01-01'], { type: 'text' }, ['2024-01-03 → 2024-01-01']],
    ['web addresses', 'Link', ['https://example.com/a', 'http://x.org'], { type: 'url' }, ['https://example.com/a', 'http://x.org']],
    ['an address with a blank is text', 'Link', ['https://example.com/a b'], { type: 'text' }, ['https://example.com/a b']],
    ['lists of tags', 'Tags', ['red, Blue', 'blue', ''], { type: 'multi_select', options: [{ name: 'red', color: 'gray' }, { name: 'Blue', color: 'brown' }] }, [['red', 'Blue'], ['Blue'], null]],
  ])('%s', (_, name, values, property, read) => {
    const column = inferColumn(name, values);
    expect(column.property).toEqual({ name, ...property });
    expect(column.values).toEqual(read);
  });

  it('a status column in three groups, any case; the same values under another name are a select', () => {
    const values = ['Done', 'in progress', 'BACKLOG', 'done'];
    const status = inferColumn('Status', values);
    expect(status.property).toEqual({
      name: 'Status',
      type: 'status',
      options: [
        { name: 'Done', group: 'done', color: 'green' },
        { name: 'in progress', group: 'in_progress', color: 'blue' },
        { name: 'BACKLOG', group: 'todo', color: 'gray' },
      ],
    });
    expect(status.values).toEqual(['Done', 'in progress', 'BACKLOG', 'Done']);
    const renamed = inferColumn('Stage', values);
    expect(renamed.property.type).toBe('select');
    expect(renamed.property.options?.map((option) => option.name)).toEqual(['Done', 'in progress', 'BACKLOG']);
    expect(inferColumn('Stage', values.slice(0, 3)).property.type).toBe('text');
    expect(inferColumn('Status', ['done', 'someday']).property.type).toBe('text');
  });

  it('21 distinct tags are too many options: text', () => {
    const tags = Array.from({ length: 21 }, (_, i) => `t${i}`);
    expect(inferColumn('Tags', [tags.slice(0, 11).join(', '), tags.slice(11).join(', ')]).property.type).toBe('text');
    expect(inferColumn('Tags', [tags.slice(0, 10).join(', '), tags.slice(10, 20).join(', ')]).property.type).toBe('multi_select');
  });

  it('a long text is cut', () => {
    expect((inferColumn('Notes', ['x'.repeat(10001), 'y\nz']).values[0] as string).length).toBe(10000);
  });
});

describe('readDateText', () => {
  it.each([
    ['0000-01-01', null],
    ['9999-12-31', { start: '9999-12-31' }],
    ['Sept 3, 2024', { start: '2024-09-03' }],
    ['Smarch 3, 2024', null],
    ['2023-02-29', null],
  ])('%s', (text, read) => expect(readDateText(text)).toEqual(read));
});

describe('tableToDatabase', () => {
  it('without a header is one title property and no rows', () => {
    expect(tableToDatabase({ headers: [], rows: [] }, { keyPrefix: 'db' })).toMatchObject({ properties: [{ name: 'Name', type: 'title' }], rows: [] });
  });

  it('the first column titles the rows; blank rows go; blank names are filled', () => {
    const db = tableToDatabase(
      { headers: [' ', 'Done', '', 'File'], rows: [['  Alpha ', 'yes', 'a', 'x.md'], ['', '', '', ''], ['', 'no', 'b', '']] },
      { keyPrefix: 'db', excludeColumnIndices: [3] },
    );
    expect(db.properties.map((property) => [property.name, property.type])).toEqual([
      ['Name', 'title'],
      ['Done', 'checkbox'],
      ['Column 3', 'text'],
    ]);
    expect(db.rows).toEqual([
      { key: 'db:0', title: 'Alpha', cells: { 1: true, 2: 'a' } },
      { key: 'db:1', title: 'Untitled', cells: { 1: false, 2: 'b' } },
    ]);
    expect(db.rawRows.map((row) => row[3])).toEqual(['x.md', '']);
  });

  it('6000 rows and 101 columns are cut to 5000 and 100 with warnings', () => {
    const headers = Array.from({ length: 101 }, (_, i) => `c${i}`);
    const rows = Array.from({ length: 6000 }, (_, r) => headers.map((_, c) => `${r}-${c}`));
    const db = tableToDatabase({ headers, rows }, { keyPrefix: 'big', sourcePath: 'big.csv' });
    expect(db.properties).toHaveLength(100);
    expect(db.rows).toHaveLength(5000);
    expect(db.rows.at(-1)!.title).toBe('4999-0');
    expect(db.warnings).toEqual([
      { path: 'big.csv', code: 'truncated-database', message: 'CSV has more than 100 columns; omitted 1 trailing column(s).' },
      { path: 'big.csv', code: 'truncated-database', message: 'CSV has more than 5000 rows; omitted 1000 trailing row(s).' },
    ]);
  });
});
