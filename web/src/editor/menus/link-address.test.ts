import { describe, expect, it } from 'vitest';
import { isBookmarkAddress, normaliseLinkAddress } from './link-address';

describe('the link editor’s reading of an address', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['  example.com/path?q=1 ', 'https://example.com/path?q=1'],
    ['localhost:3000', 'https://localhost:3000'],
    ['example.com:8080/x', 'https://example.com:8080/x'],
    ['http://example.com', 'http://example.com'],
    ['HTTPS://Example.com', 'HTTPS://Example.com'],
    ['me@x.org', 'mailto:me@x.org'],
    ['mailto:me@x.org', 'mailto:me@x.org'],
    ['tel:+441234', 'tel:+441234'],
    ['tel:5551234', 'tel:5551234'],
    ['mailto:42', 'mailto:42'],
    ['/relative/page', '/relative/page'],
    ['#heading', '#heading'],
    ['qb:page:abc', 'qb:page:abc'],
  ])('keeps %j as %s', (input, href) => {
    expect(normaliseLinkAddress(input)).toBe(href);
  });

  it.each([
    ['nothing', ''],
    ['white space alone', '   '],
    ['text with a space', 'a b'],
    ['a tab inside', 'a\tb.com'],
    ['a script address', 'javascript:x'],
    ['a script address in capitals', 'JavaScript:alert(1)'],
    ['a script address with a control character', 'java\u0001script:alert(1)'],
    ['a data address', 'data:text/html,<script>x</script>'],
    ['a vbscript address', 'vbscript:msgbox'],
    ['a local file', 'file:///etc/passwd'],
    ['another scheme', 'chrome://settings'],
  ])('refuses %s', (_name, input) => {
    expect(normaliseLinkAddress(input)).toBeNull();
  });
});

describe('bookmark addresses', () => {
  it.each([
    ['https://example.com/a', true],
    ['http://localhost:8080', true],
    ['https://intranet', false],
    ['mailto:me@x.org', false],
    ['ftp://example.com', false],
    ['not a url', false],
  ])('%s is %s', (href, ok) => {
    expect(isBookmarkAddress(href)).toBe(ok);
  });
});
