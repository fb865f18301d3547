import { describe, expect, it } from 'vitest';
import { classifyLink } from './link-class';

const PAGE = 'http://norvane.localhost';
const SERVER = 'https://notes.example.org';

describe('classifyLink', () => {
  it.each([
    ['/w/abc/p/def?x=1#b', { kind: 'router', path: '/w/abc/p/def?x=1#b' }],
    ['w/abc', { kind: 'router', path: '/w/abc' }],
    ['http://norvane.localhost:9999/w/abc', { kind: 'external', url: 'http://norvane.localhost:9999/w/abc' }],
    ['https://notes.example.org/w/abc/p/1', { kind: 'router', path: '/w/abc/p/1' }],
    ['https://notes.example.org/settings', { kind: 'external', url: 'https://notes.example.org/settings' }],
    ['/settings', { kind: 'default' }],
    ['/wx/abc', { kind: 'default' }],
    ['https://Example.COM', { kind: 'external', url: 'https://example.com/' }],
    ['http://example.com/w/abc', { kind: 'external', url: 'http://example.com/w/abc' }],
    ['mailto:someone@example.com', { kind: 'default' }],
    ['javascript:alert(document.cookie)', { kind: 'default' }],
    ['JaVaScRiPt:alert(1)', { kind: 'default' }],
    ['data:text/html,<script>alert(1)</script>', { kind: 'default' }],
    ['file:///etc/passwd', { kind: 'default' }],
    ['http://[::1', { kind: 'default' }],
    ['//evil.example/w/abc', { kind: 'external', url: 'http://evil.example/w/abc' }],
    ['https://notes.example.org.evil.example/w/abc', { kind: 'external', url: 'https://notes.example.org.evil.example/w/abc' }],
  ])('sends %s to %o', (href, expected) => {
    expect(classifyLink(href, { pageOrigin: PAGE, serverUrl: SERVER })).toEqual(expected);
  });

  it('treats links of the host asset scheme as the application itself', () => {
    const context = { pageOrigin: 'norvane://localhost', serverUrl: null };
    expect(classifyLink('/w/abc', context)).toEqual({ kind: 'router', path: '/w/abc' });
    expect(classifyLink('/index.html', context)).toEqual({ kind: 'default' });
    expect(classifyLink('https://example.com/', context)).toEqual({ kind: 'external', url: 'https://example.com/' });
  });

  it('ignores a server address that is empty, not an address, or not a web address', () => {
    for (const serverUrl of ['', 'not a url', 'javascript:alert(1)', null]) {
      expect(classifyLink('https://notes.example.org/w/abc', { pageOrigin: PAGE, serverUrl })).toEqual({
        kind: 'external',
        url: 'https://notes.example.org/w/abc',
      });
    }
  });
});
