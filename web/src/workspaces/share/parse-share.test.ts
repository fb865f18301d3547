import { describe, expect, it } from 'vitest';
import { noteParts, parseShare } from './parse-share';

describe('parseShare', () => {
  it.each([
    ['an address inside a text loses its closing marks', { text: 'see https://ex.com/a).' }, { link: 'https://ex.com/a', text: 'see https://ex.com/a).', title: 'ex.com' }],
    ['a text that is only an address is the bookmark alone', { text: 'https://ex.com' }, { link: 'https://ex.com/', text: null, title: 'ex.com' }],
    ['a text equal to the url is dropped', { url: ' https://ex.com/p ', text: 'https://ex.com/p' }, { link: 'https://ex.com/p', text: null, title: 'ex.com' }],
    ['javascript: is no link', { url: 'javascript:alert(1)', text: 'hello there' }, { link: null, text: 'hello there', title: 'hello there' }],
    ['a url that is not an address yields the one in it', { url: 'read <https://a.org/x>' }, { link: 'https://a.org/x', text: null, title: 'a.org' }],
    ['the url comes before the text', { url: 'x http://one.org', text: 'https://two.org' }, { link: 'http://one.org/', text: 'https://two.org', title: 'one.org' }],
    ['a given title wins, trimmed', { title: '  Mine ', url: 'https://ex.com' }, { link: 'https://ex.com/', text: null, title: 'Mine' }],
    ['no link: the text, collapsed and cut to 60', { text: `a\n\n  ${'b'.repeat(70)}` }, { link: null, text: `a\n\n  ${'b'.repeat(70)}`, title: `a ${'b'.repeat(58)}` }],
    ['nothing', {}, { link: null, text: null, title: '' }],
  ])('%s', (_name, fields, parsed) => {
    expect(parseShare(fields)).toEqual(parsed);
  });
});

describe('noteParts', () => {
  it('splits at blank lines, joins lone line breaks and normalises line ends', () => {
    expect(noteParts('one\r\ntwo\r\n\r\n  \n three \n\n\n')).toEqual(['one two', 'three']);
  });

  it('keeps the first 200 of 250 parts', () => {
    const parts = noteParts(Array.from({ length: 250 }, (_, i) => `p${i}`).join('\n\n'));
    expect(parts).toHaveLength(200);
    expect(parts.at(-1)).toBe('p199');
  });
});
