import { describe, expect, it } from 'vitest';
import { readZip, walkDirectory } from './zip-reader';
import { shouldCompress, ZipWriter } from './zip-writer';

const methods = (bytes: Uint8Array) => {
  const found: Record<string, number> = {};
  walkDirectory(bytes, (entry) => (found[entry.name] = entry.method));
  return found;
};

describe('ZipWriter', () => {
  it('writes entries that readZip gives back, in order, with UTF-8 names', async () => {
    const writer = new ZipWriter();
    writer.add('Notes/Café.md', '# Café\n');
    writer.add('assets/a.png', new Uint8Array([137, 80, 78, 71]), { mime: 'image/png' });
    writer.add('empty/', new Uint8Array(), { compress: false });
    const files = readZip(writer.finish());
    expect(files.map((f) => f.path)).toEqual(['Notes/Café.md', 'assets/a.png']);
    expect(new TextDecoder().decode(await files[0].bytes())).toBe('# Café\n');
  });

  it('stores media and deflates the rest, an explicit choice first', () => {
    const writer = new ZipWriter();
    writer.add('a.png', 'x');
    writer.add('b.txt', 'x');
    writer.add('c.txt', 'x', { compress: false });
    writer.add('d.bin', 'x', { mime: 'video/mp4' });
    expect(methods(writer.finish())).toEqual({ 'a.png': 0, 'b.txt': 8, 'c.txt': 0, 'd.bin': 0 });
  });

  it('refuses entries after finishing', () => {
    const writer = new ZipWriter();
    writer.add('a.txt', 'a');
    expect(writer.toBlob().type).toBe('application/zip');
    expect(() => writer.add('b.txt', 'b')).toThrow('Cannot add entries after finishing a ZIP archive.');
  });

  it.each([
    ['photo.JPG', undefined, false],
    ['drawing.svg', 'image/svg+xml', true],
    ['song.bin', 'audio/mpeg', false],
    ['voice.bin', 'audio/wav', true],
    ['page.md', 'text/markdown;charset=utf-8', true],
    ['archive.tar.gz', undefined, false],
    ['noext', undefined, true],
    ['dir.png/file', undefined, true],
    ['x.png', 'text/plain', true],
    ['x.txt', 'application/pdf', false],
  ])('%s (%s) compressed: %s', (path, mime, expected) => {
    expect(shouldCompress(path, mime)).toBe(expected);
  });
});
