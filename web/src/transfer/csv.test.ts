import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { csvDecode, csvEncode } from './csv';

describe('csvEncode', () => {
  it('quotes fields with quotes, commas and line breaks, pads short rows, ends every line with CR LF', () => {
    expect(csvEncode(['a', 'b', 'c'], [['say "hi"', 'x,y'], ['line\nbreak', 'cr\rhere', 'plain']])).toBe(
      'a,b,c\r\n"say ""hi""","x,y",\r\n"line\nbreak","cr\rhere",plain\r\n',
    );
  });

  it('gives the empty text for nothing, and rows alone without headers', () => {
    expect(csvEncode([], [])).toBe('');
    expect(csvEncode([], [['1', '2']])).toBe('1,2\r\n');
  });

  it.each([
    ['=1+2', "'=1+2"],
    ['+SUM(A1)', "'+SUM(A1)"],
    ['-cmd', "'-cmd"],
    ['@x', "'@x"],
    ['\tx', "'\tx"],
    ['\rx', `"'\rx"`],
    ['-5', '-5'],
    ['+1.5e3', '+1.5e3'],
    ['plain', 'plain'],
    ['=a,b', `"'=a,b"`],
  ])('guards %j as %j for other programs', (field, expected) => {
    expect(csvEncode([], [[field]], { guardFormulas: true })).toBe(`${expected}\r\n`);
    expect(csvDecode(csvEncode(['h'], [[field]])).rows).toEqual([[field]]);
  });
});

describe('csvDecode', () => {
  it.each([
    ['a BOM and no final line break', '\uFEFFa,b\r\n1,2', ['a', 'b'], [['1', '2']]],
    ['any line ending', 'a,b\n1,2\r3,4\r\n', ['a', 'b'], [['1', '2'], ['3', '4']]],
    ['line breaks inside quotes', 'a\n"x\r\ny",z\n', ['a'], [['x\r\ny', 'z']]],
    ['short rows padded, long rows kept', 'a,b,c\n1\n1,2,3,4\n', ['a', 'b', 'c'], [['1', '', ''], ['1', '2', '3', '4']]],
    ['a quote inside a field is text', 'a\nx"y\n', ['a'], [['x"y']]],
    ['an empty last field', 'a,b\n1,\n', ['a', 'b'], [['1', '']]],
    ['empty text', '', [], []],
  ])('reads %s', (_, text, headers, rows) => {
    expect(csvDecode(text)).toEqual({ headers, rows });
  });

  const spectrum = dirname(createRequire(import.meta.url).resolve('csv-spectrum/package.json'));
  // Its location_coordinates JSON gives another phone number than its own CSV holds.
  const cases = readdirSync(join(spectrum, 'csvs'))
    .map((file) => file.replace(/\.csv$/, ''))
    .filter((name) => name !== 'location_coordinates');
  it.each(cases)(
    'reads csv-spectrum %s',
    (name) => {
      const { headers, rows } = csvDecode(readFileSync(join(spectrum, 'csvs', `${name}.csv`), 'utf8'));
      const expected = JSON.parse(readFileSync(join(spectrum, 'json', `${name}.json`), 'utf8'));
      const records = rows.map((row) => Object.fromEntries(headers.map((h, i) => [h, row[i]])));
      expect(records).toEqual([expected].flat());
    },
  );
});
