// The change cards' line diff, written as "-old", "+new" and " same" lines.
import { describe, expect, it } from 'vitest';
import { lineDiff } from './line-diff';

const shown = (before: string, after: string) => lineDiff(before, after).map((line) => ({ same: ' ', removed: '-', added: '+' })[line.kind] + line.text);

describe('the line diff', () => {
  it.each<[string, string, string[]]>([
    ['same', 'same', [' same']],
    ['a\nb\nc', 'a\nc', [' a', '-b', ' c']],
    ['a\nc', 'a\nb\nc', [' a', '+b', ' c']],
    ['old', 'new', ['-old', '+new']],
    ['a\r\nb', 'a\nb', [' a', ' b']],
    ['', 'x', ['-', '+x']],
  ])('%j → %j', (before, after, lines) => {
    expect(shown(before, after)).toEqual(lines);
  });

  it('shows all old lines removed and all new ones added past 400 lines', () => {
    const many = Array.from({ length: 401 }, (_, i) => 'line ' + i).join('\n');
    const diff = lineDiff(many, many);
    expect(diff.filter((line) => line.kind === 'removed')).toHaveLength(401);
    expect(diff.filter((line) => line.kind === 'added')).toHaveLength(401);
    expect(lineDiff(many.split('\n').slice(0, 400).join('\n'), many.split('\n').slice(0, 400).join('\n')).every((line) => line.kind === 'same')).toBe(true);
  });

  it('gives each line its own id', () => {
    const ids = lineDiff('a\nb', 'b\nc').map((line) => line.id);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
