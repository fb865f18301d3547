import { describe, expect, it } from 'vitest';
import { encodeLinkPath, relativePath } from './links';
import { safeFileName, uniqueFileAndFolder, uniqueFolder, uniquePath } from './names';

describe('safeFileName', () => {
  it.each([
    ['CON.txt', '_CON.txt'],
    ['con', '_con'],
    ['Lpt9', '_Lpt9'],
    ['COM10', 'COM10'],
    ['a/b:c', 'a-b-c'],
    ['a*b?c"d<e>f|g\\h', 'a-b-c-d-e-f-g-h'],
    ['tab\there', 'tab-here'],
    [' ..x.. ', 'x'],
    ['', 'Untitled'],
    ['...', 'Untitled'],
    ['x'.repeat(150), 'x'.repeat(100)],
    ['x'.repeat(99) + ' y', 'x'.repeat(99)],
    ['CON' + '.x'.repeat(60), ('_CON' + '.x'.repeat(60)).slice(0, 100)],
  ])('%j → %j', (title, expected) => {
    expect(safeFileName(title)).toBe(expected);
  });

  it('uses the given fallback', () => {
    expect(safeFileName('  ', 'Workspace')).toBe('Workspace');
  });
});

describe('unique paths', () => {
  it('counts up names that differ only in case', () => {
    const used = new Set<string>();
    expect(uniquePath('', 'Note', '.md', used)).toBe('Note.md');
    expect(uniquePath('', 'note', '.md', used)).toBe('note (2).md');
    expect(uniquePath('', 'NOTE', '.md', used)).toBe('NOTE (3).md');
  });

  it('normalises the folder and keeps a long name and its number within 100 characters', () => {
    const used = new Set<string>();
    const long = 'y'.repeat(150);
    expect(uniquePath('\\a//./b/', long, '.md', used)).toBe(`a/b/${'y'.repeat(100)}.md`);
    const second = uniquePath('a/b', long, '.md', used);
    expect(second).toBe(`a/b/${'y'.repeat(96)} (2).md`);
  });

  it('reserves a page file and its folder together', () => {
    const used = new Set<string>();
    expect(uniqueFolder('', 'Plan', used)).toBe('Plan');
    expect(uniqueFileAndFolder('', 'plan', '.md', used)).toEqual({ filePath: 'plan (2).md', dirPath: 'plan (2)' });
    expect(uniquePath('', 'Plan (2)', '.md', used)).toBe('Plan (2) (2).md');
  });
});

describe('links between exported files', () => {
  it.each([
    ['a/b', 'a/c/d.md', '../c/d.md'],
    ['', 'x.md', 'x.md'],
    ['a', 'a', '.'],
    ['a/b/c', 'x.md', '../../../x.md'],
  ])('from %j to %j', (from, to, expected) => {
    expect(relativePath(from, to)).toBe(expected);
  });

  it('encodes every segment, brackets too', () => {
    expect(encodeLinkPath('../My Notes (1)/a#b?.md')).toBe('../My%20Notes%20%281%29/a%23b%3F.md');
  });
});
