import { describe, expect, it } from 'vitest';
import { sniffMime } from './sniff-mime';

const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));
const head = (...parts: (number[] | string)[]) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? ascii(p) : p)));
const ftyp = (brand: string) => head([0, 0, 0, 0x18], 'ftyp', brand, [0, 0, 0, 0]);

const CASES: [string, Uint8Array, string][] = [
    ['JPEG', head([0xff, 0xd8, 0xff, 0xe0]), 'image/jpeg'],
    ['PNG', head([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), 'image/png'],
    ['PNG signature cut short', head([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a]), 'application/octet-stream'],
    ['GIF87a', head('GIF87a'), 'image/gif'],
    ['GIF89a', head('GIF89a', [1, 0]), 'image/gif'],
    ['GIF88a', head('GIF88a'), 'application/octet-stream'],
    ['WebP', head('RIFF', [0, 0, 0, 0], 'WEBPVP8 '), 'image/webp'],
    ['WAVE', head('RIFF', [0, 0, 0, 0], 'WAVEfmt '), 'audio/wav'],
    ['RIFF of another form', head('RIFF', [0, 0, 0, 0], 'AVI '), 'application/octet-stream'],
    ['RIFF too short for its form', head('RIFF', [0, 0, 0, 0], 'WEB'), 'application/octet-stream'],
    ['AVIF', ftyp('avif'), 'image/avif'],
    ['AVIF sequence', ftyp('avis'), 'image/avif'],
    ['M4A', ftyp('M4A '), 'audio/mp4'],
    ['M4B', ftyp('M4B '), 'audio/mp4'],
    ...['isom', 'iso2', 'iso3', 'iso4', 'iso5', 'iso6', 'mp41', 'mp42', 'avc1', 'M4V ', 'dash', 'mmp4'].map(
      (brand): [string, Uint8Array, string] => [`MP4 brand ${brand}`, ftyp(brand), 'video/mp4'],
    ),
    ['HEIC brand', ftyp('heic'), 'application/octet-stream'],
    ['ftyp without a brand', head([0, 0, 0, 0x18], 'ftyp', 'av'), 'application/octet-stream'],
    ['Ogg', head('OggS', [0]), 'audio/ogg'],
    ['FLAC', head('fLaC'), 'audio/flac'],
    ['PDF', head('%PDF-1.7\n'), 'application/pdf'],
    ['"%PDF" without the dash', head('%PDF'), 'application/octet-stream'],
    ['ID3 tag', head('ID3', [4, 0]), 'audio/mpeg'],
    ['MPEG frame FF FB', head([0xff, 0xfb, 0x90, 0x64]), 'audio/mpeg'],
    ['MPEG frame FF F3', head([0xff, 0xf3]), 'audio/mpeg'],
    ['frame sync with a reserved layer, FF E0', head([0xff, 0xe0]), 'application/octet-stream'],
    ['FF alone', head([0xff]), 'application/octet-stream'],
    ['FF with two top bits only', head([0xff, 0xc2]), 'application/octet-stream'],
    ['WebM', head([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x82, 0x84], 'webm'), 'video/webm'],
    ['Matroska not WebM', head([0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x82, 0x88], 'matroska'), 'application/octet-stream'],
    ['HTML', head('<!doctype html><script>'), 'application/octet-stream'],
    ['SVG', head('<svg xmlns="http://www.w3.org/2000/svg">'), 'application/octet-stream'],
    ['empty', head(), 'application/octet-stream'],
  ['two JPEG bytes', head([0xff, 0xd8]), 'application/octet-stream'],
];

describe('sniffMime', () => {
  it.each(CASES)('%s', (_name, bytes, type) => {
    expect(sniffMime(bytes)).toBe(type);
  });

  it('takes the first rule that matches', () => {
    // Both start FF: the JPEG rule comes before the MPEG frame sync.
    expect(sniffMime(head([0xff, 0xd8, 0xff, 0xfb]))).toBe('image/jpeg');
  });
});
