import { describe, expect, it } from 'vitest';
import type { StorageConnection } from '../store/protocol';
import { createMirrorTransport, type Fetch } from './transport';

const connection = (transport: string): StorageConnection => ({ url: 'qbsql://store/', secret: 'c0ffee', transport, mode: 'mirror' });

function recordingFetch(reply = new Uint8Array([0])) {
  const seen: { url: string; init: RequestInit }[] = [];
  const fetchImpl: Fetch = async (url, init) => {
    seen.push({ url, init });
    return new Response(reply, { status: 200 });
  };
  return { seen, fetchImpl };
}

describe('the body transport', () => {
  it('posts the record to {url}/{op} with the secret header and answers the reply bytes', async () => {
    const { seen, fetchImpl } = recordingFetch(new Uint8Array([0, 7]));
    const reply = await createMirrorTransport(connection('body'), fetchImpl).call('mapply', new Uint8Array([1, 2, 3]));
    expect(reply).toEqual(new Uint8Array([0, 7]));
    expect(seen).toHaveLength(1);
    expect(seen[0]!.url).toBe('qbsql://store/mapply');
    expect(seen[0]!.init).toMatchObject({
      method: 'POST',
      headers: { 'x-qb-secret': 'c0ffee', 'content-type': 'application/octet-stream' },
    });
    expect(seen[0]!.init.body).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('keeps the cache mode that lets the browser reuse its preflight answer', async () => {
    // "no-store", "no-cache" and "reload" make Chromium send an OPTIONS before every POST; a POST is never
    // answered from the cache, and the native replies are never stored.
    const { seen, fetchImpl } = recordingFetch();
    await createMirrorTransport(connection('body'), fetchImpl).call('mapply', new Uint8Array([1]));
    expect(seen[0]!.init.cache ?? 'default').toBe('default');
  });

  it.each([404, 500, 204])('fails an answer of HTTP %i with "mirror endpoint answered {status}"', async (status) => {
    const transport = createMirrorTransport(connection('body'), async () => new Response(null, { status }));
    await expect(transport.call('mstate', new Uint8Array())).rejects.toThrow(`mirror endpoint answered ${status}`);
  });
});

describe('the header transport', () => {
  it('cuts the record into Base64 pieces of 196608 bytes in x-qb-p headers of a GET', async () => {
    const { seen, fetchImpl } = recordingFetch();
    const body = new Uint8Array(196608 * 2 + 5).map((_, i) => i % 256);
    await createMirrorTransport(connection('headers'), fetchImpl).call('mapply', body);
    const { url, init } = seen[0]!;
    expect(url).toBe('qbsql://store/mapply?pn=3');
    expect(init.method).toBe('GET');
    // The same address answers every record: a GET must never be served from a cache.
    expect(init.cache).toBe('no-store');
    expect(init.body).toBeUndefined();
    const headers = init.headers as Record<string, string>;
    expect(Object.keys(headers).sort()).toEqual(['x-qb-p0', 'x-qb-p1', 'x-qb-p2', 'x-qb-secret']);
    expect([headers['x-qb-p0']!.length, headers['x-qb-p1']!.length]).toEqual([262144, 262144]);
    const joined = Buffer.concat(['x-qb-p0', 'x-qb-p1', 'x-qb-p2'].map((k) => Buffer.from(headers[k]!, 'base64')));
    expect(new Uint8Array(joined)).toEqual(body);
  });

  it('sends an empty record as no piece and a count of 0', async () => {
    const { seen, fetchImpl } = recordingFetch();
    await createMirrorTransport(connection(''), fetchImpl).call('mstate', new Uint8Array());
    expect(seen[0]!.url).toBe('qbsql://store/mstate?pn=0');
    expect(seen[0]!.init.headers).toEqual({ 'x-qb-secret': 'c0ffee' });
  });
});
