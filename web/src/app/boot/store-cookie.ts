// The store cookie remembers which local store this browser profile is meant to have. Unlike localStorage, browsers
// keep cookies when they silently evict a site's storage, so a cookie naming another store than the one found tells
// us the notes were deleted under us.
import { STORE_COOKIE_PREFIX } from '../../model/names/storage-keys';

export interface CookieJar {
  /** The cookie's value, or null when there is none or cookies cannot be read. */
  read(): string | null;
  write(value: string): void;
  /** Whether a cookie written now can be read back. */
  works(): boolean;
}

interface CookieHost {
  document: { cookie: string };
  location: { protocol: string; port: string };
}

/** "qb_store_" + scheme + "_" + port; the port defaults as the scheme does, so one profile has one name per origin. */
export function storeCookieName(location: { protocol: string; port: string }): string {
  const scheme = location.protocol.replace(/:$/, '');
  const port = location.port || (location.protocol === 'https:' ? '443' : '80');
  return `${STORE_COOKIE_PREFIX}${scheme}_${port}`;
}

function readCookie(doc: { cookie: string }, name: string): string | null {
  const prefix = name + '=';
  for (const part of doc.cookie.split(';')) {
    const entry = part.trimStart();
    if (entry.startsWith(prefix)) return decodeURIComponent(entry.slice(prefix.length));
  }
  return null;
}

export function createCookieJar(host: CookieHost = globalThis as unknown as CookieHost): CookieJar {
  const name = storeCookieName(host.location);
  const attributes = '; Path=/; SameSite=Strict' + (host.location.protocol === 'https:' ? '; Secure' : '');
  // Any failure of cookie access (sandboxed frames, odd schemes, a bad encoding) counts as no cookie.
  const guarded = <T>(fallback: T, work: () => T): T => {
    try {
      return work();
    } catch {
      return fallback;
    }
  };
  return {
    read: () => guarded(null, () => readCookie(host.document, name)),
    write: (value) =>
      guarded(undefined, () => {
        host.document.cookie = `${name}=${encodeURIComponent(value)}${attributes}`;
      }),
    works: () =>
      guarded(false, () => {
        const probe = name + '_t';
        host.document.cookie = `${probe}=1${attributes}`;
        const ok = readCookie(host.document, probe) === '1';
        host.document.cookie = `${probe}=; Path=/; Max-Age=0`;
        return ok;
      }),
  };
}
