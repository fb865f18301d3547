// How one mirror operation reaches the native side.
//
// Transport "body" (what our host offers): POST {url}/{op}, the record as the body, "x-qb-secret" and
// "content-type: application/octet-stream", nothing cached. Any other transport value sends the record in headers:
// pieces of 196608 bytes, each Base64 (262144 characters) in "x-qb-p{index}", as GET {url}/{op}?pn={pieces}.
// A status other than 200 is a transport failure "mirror endpoint answered {status}".
//
// Why the POST keeps the default cache mode: a POST is never answered from the HTTP cache and every native reply
// says "Cache-Control: no-store", so nothing is cached either way; but a "no-store" (or "no-cache", "reload")
// request also passes over the browser's CORS preflight cache, and Chromium then sends an OPTIONS before every
// request: two round trips for each batch. The GET of the header form could be answered from a cache, so it
// keeps "no-store".

import type { StorageConnection } from '../store/protocol';

export interface MirrorTransport {
  call(op: string, body: Uint8Array): Promise<Uint8Array>;
}

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

export const HEADER_PIECE_BYTES = 196608;

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function baseUrl(connection: StorageConnection): string {
  return connection.url.replace(/\/+$/, '');
}

export function createMirrorTransport(connection: StorageConnection, fetchImpl: Fetch = (u, i) => fetch(u, i)): MirrorTransport {
  const base = baseUrl(connection);
  const inBody = connection.transport === 'body';
  return {
    async call(op, body) {
      let response: Response;
      if (inBody) {
        response = await fetchImpl(`${base}/${op}`, {
          method: 'POST',
          headers: { 'x-qb-secret': connection.secret, 'content-type': 'application/octet-stream' },
          body: body as BodyInit,
        });
      } else {
        const headers: Record<string, string> = { 'x-qb-secret': connection.secret };
        let pieces = 0;
        for (let at = 0; at < body.byteLength; at += HEADER_PIECE_BYTES) {
          headers[`x-qb-p${pieces++}`] = base64(body.subarray(at, at + HEADER_PIECE_BYTES));
        }
        response = await fetchImpl(`${base}/${op}?pn=${pieces}`, { method: 'GET', headers, cache: 'no-store' });
      }
      if (response.status !== 200) throw new Error(`mirror endpoint answered ${response.status}`);
      return new Uint8Array(await response.arrayBuffer());
    },
  };
}
