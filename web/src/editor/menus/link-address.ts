// What the link editor makes of typed text. Only addresses a page may hold are kept (http, https, mailto, tel,
// relative addresses and the page's own forms); the host checks its link policy again when a link is clicked.

import { isAllowedLink, schemeOf } from '../schema';

const REFUSED_SCHEMES = new Set(['javascript:', 'data:', 'vbscript:']);
const EMAIL = /^[^\s@/:]+@[^\s@/:]+\.[^\s@/:]+$/;
// "localhost:3000" and "example.com:8080/x" read as a scheme; they are a host and a port. A scheme the page keeps
// ("tel:5551234") is never one.
const HOST_AND_PORT = /^[a-z0-9.-]+:\d+(?:[/?#]|$)/i;

/** The address to store for the typed text, or null when it is refused. */
export function normaliseLinkAddress(input: string): string | null {
  const text = input.trim();
  if (text === '' || /\s/.test(text)) return null;
  const scheme = schemeOf(text);
  if (scheme && REFUSED_SCHEMES.has(scheme)) return null;
  let href: string;
  if (text.startsWith('/') || text.startsWith('#')) href = text;
  else if (scheme && (isAllowedLink(text) || !HOST_AND_PORT.test(text))) href = text;
  else if (EMAIL.test(text)) href = 'mailto:' + text;
  else href = 'https://' + text;
  return isAllowedLink(href) ? href : null;
}

/** A bookmark card needs a web address with a dotted host name, or localhost. */
export function isBookmarkAddress(href: string): boolean {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return false;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
  return url.hostname === 'localhost' || /^[^.]+(\.[^.]+)+$/.test(url.hostname);
}
