import { describe, expect, it } from 'vitest';
import { seededRandom } from '../testing/random';
import { frontMatter, parseFrontMatter } from './front-matter';

const TRICKY = ['yes', 'No', '0x1F', '0o17', '017', '-', '~', 'null', '.inf', '12', '-3.5', '1e5', 'a: b', '#tag', '', ' pad ',
  'it\'s', 'say "x"', 'line\nbreak', 'tab\t', 'back\\slash', '[x]', '{y}', 'a,b', '&r', '*s', '!t', '|p', '>g', '%c',
  '@m', '`q', 'q?', 'plain words', 'Ünïcode', '- item'];

describe('frontMatter', () => {
  it('writes keys in order, quoting what would read back as something else', () => {
    expect(
      frontMatter({ title: 'yes', n: 3, done: false, tags: ['a', '12'], none: [], skip: null, 'odd key': 'x', true: 'k' }),
    ).toBe('---\ntitle: "yes"\nn: 3\ndone: false\ntags:\n  - a\n  - "12"\nnone: []\n"odd key": x\n"true": k\n---\n');
    expect(frontMatter({ gone: undefined })).toBe('');
  });

  it('round-trips seeded records of tricky texts', () => {
    for (let seed = 1; seed <= 40; seed++) {
      const random = seededRandom(seed);
      const record: Record<string, string | number | boolean | string[]> = {};
      for (let k = 0; k < 6; k++) {
        const kind = random.int(4);
        const key = random.pick(['title', 'k' + k, 'a b', 'yes', 'x.y-z_1']) + k;
        if (kind === 0) record[key] = random.pick(TRICKY);
        else if (kind === 1) record[key] = random.pick([0, -2, 3.25, 1e21]);
        else if (kind === 2) record[key] = random.next() < 0.5;
        else record[key] = Array.from({ length: 1 + random.int(3) }, () => random.pick(TRICKY));
      }
      const body = 'Body text\n';
      expect(parseFrontMatter(frontMatter(record) + body), `seed ${seed}`).toEqual({ data: record, body });
    }
  });
});

describe('parseFrontMatter', () => {
  it('reads the flat YAML that other tools write', () => {
    const text = [
      '\uFEFF---  ',
      '# a comment',
      '',
      'title: Hello # trailing comment',
      "quote: 'it''s'",
      'escaped: "a\\tb\\"c"',
      'flag: TRUE',
      'n: 42',
      'gone: ~',
      'also: null',
      'inline: [a, "b, c", 3]',
      'list:',
      '  - one',
      '  - "two"',
      'nested:',
      '  deep: ignored',
      '"quoted key": v',
      'url: http://x.y/z#frag',
      '...',
      'body',
    ].join('\n');
    expect(parseFrontMatter(text)).toEqual({
      data: {
        title: 'Hello',
        quote: "it's",
        escaped: 'a\tb"c',
        flag: true,
        n: 42,
        inline: ['a', 'b, c', '3'],
        list: ['one', 'two'],
        nested: [],
        'quoted key': 'v',
        url: 'http://x.y/z#frag',
      },
      body: 'body',
    });
  });

  it('ignores keys that would reach the prototype', () => {
    const { data } = parseFrontMatter('---\n__proto__: x\nconstructor: y\nprototype: z\nok: 1\n---\n');
    expect(data).toEqual({ ok: 1 });
    expect(Object.getPrototypeOf(data)).toBe(Object.prototype);
  });

  it.each([
    ['no opening fence', 'title: x\n---\n'],
    ['no closing fence', '---\ntitle: x\n'],
    ['a fence not on the first line', '\n---\ntitle: x\n---\n'],
  ])('leaves the text alone without front matter: %s', (_, text) => {
    expect(parseFrontMatter(text)).toEqual({ data: {}, body: text });
  });
});
