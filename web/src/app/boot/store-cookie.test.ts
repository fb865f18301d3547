import { describe, expect, it } from 'vitest';
import { createCookieJar, storeCookieName } from './store-cookie';

// A cookie store that behaves like document.cookie: writes set one cookie, reads list "name=value" pairs.
function fakeDocument(options: { blocked?: boolean; throws?: boolean } = {}) {
  const cookies = new Map<string, string>();
  const written: string[] = [];
  const doc = {
    written,
    get cookie(): string {
      if (options.throws) throw new Error('SecurityError');
      return [...cookies].map(([k, v]) => `${k}=${v}`).join('; ');
    },
    set cookie(text: string) {
      if (options.throws) throw new Error('SecurityError');
      written.push(text);
      if (options.blocked) return;
      const [pair, ...attributes] = text.split('; ');
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq);
      if (attributes.includes('Max-Age=0')) cookies.delete(name);
      else cookies.set(name, pair.slice(eq + 1));
    },
  };
  return doc;
}

describe('storeCookieName', () => {
  it.each([
    ['https:', '', 'qb_store_https_443'],
    ['http:', '', 'qb_store_http_80'],
    ['http:', '5175', 'qb_store_http_5175'],
    ['norvane:', '', 'qb_store_norvane_80'],
  ])('names the cookie of %s with port "%s" %s', (protocol, port, name) => {
    expect(storeCookieName({ protocol, port })).toBe(name);
  });
});

describe('createCookieJar', () => {
  it('writes the value URI-encoded with the strict attributes, adding Secure only over HTTPS', () => {
    const plain = fakeDocument();
    createCookieJar({ document: plain, location: { protocol: 'http:', port: '8080' } }).write('a;b c');
    expect(plain.written).toEqual(['qb_store_http_8080=a%3Bb%20c; Path=/; SameSite=Strict']);
    const secure = fakeDocument();
    createCookieJar({ document: secure, location: { protocol: 'https:', port: '' } }).write('x');
    expect(secure.written).toEqual(['qb_store_https_443=x; Path=/; SameSite=Strict; Secure']);
  });

  it('reads back exactly its own cookie, decoded, and not one whose name only starts the same', () => {
    const doc = fakeDocument();
    const jar = createCookieJar({ document: doc, location: { protocol: 'http:', port: '80' } });
    doc.cookie = 'qb_store_http_80_t=1';
    expect(jar.read()).toBeNull();
    jar.write('id; Path=/evil');
    expect(jar.read()).toBe('id; Path=/evil');
  });

  it('tests whether cookies work and removes its test cookie again', () => {
    const doc = fakeDocument();
    const jar = createCookieJar({ document: doc, location: { protocol: 'http:', port: '80' } });
    expect(jar.works()).toBe(true);
    expect(doc.cookie).toBe('');
    expect(doc.written.at(-1)).toBe('qb_store_http_80_t=; Path=/; Max-Age=0');
    expect(createCookieJar({ document: fakeDocument({ blocked: true }), location: { protocol: 'http:', port: '80' } }).works()).toBe(false);
  });

  it('counts every failing cookie access as no cookie', () => {
    const jar = createCookieJar({ document: fakeDocument({ throws: true }), location: { protocol: 'http:', port: '80' } });
    expect(jar.read()).toBeNull();
    expect(jar.works()).toBe(false);
    expect(() => jar.write('x')).not.toThrow();
  });

  it('counts a value that cannot be decoded as no cookie', () => {
    const doc = fakeDocument();
    doc.cookie = 'qb_store_http_80=%E0%A4%A';
    expect(createCookieJar({ document: doc, location: { protocol: 'http:', port: '80' } }).read()).toBeNull();
  });
});
