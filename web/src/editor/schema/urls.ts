// Which addresses a page may hold. Links, images and icons come from Markdown, pasted HTML, imports and other
// devices, so every one is checked when it is read and again before it is drawn.

import { isBlobRef } from '../../model/blob-ref';
import { isPageAddress } from '../../model/page-address';

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp|avif)(;[^,]*)?,/i;
// A scheme per RFC 3986; anything before the first ":" that is not one makes the address relative.
const SCHEME = /^([a-z][a-z0-9+.-]*):/i;

/** The lower-cased scheme with its colon, or null for a relative address. */
export function schemeOf(url: string): string | null {
  // Browsers ignore control characters and leading spaces when they read a scheme ("java\tscript:").
  const cleaned = url.replace(/[\u0000-\u0020\u007f]+/g, '');
  const match = SCHEME.exec(cleaned);
  return match ? match[1].toLowerCase() + ':' : null;
}

/** A link target from outside: http, https, mailto, tel, a relative address, or the page's own forms. */
export function isAllowedLink(url: string): boolean {
  if (isPageAddress(url)) return true;
  const scheme = schemeOf(url);
  return scheme === null || LINK_SCHEMES.has(scheme);
}

/** An address that may be shown as a remote resource: http and https only. */
export function isWebUrl(url: string): boolean {
  const scheme = schemeOf(url);
  return scheme === 'http:' || scheme === 'https:';
}

export function isDataImage(url: string): boolean {
  return DATA_IMAGE.test(url.trim());
}

/** An image source that may be drawn: a blob reference or a web address. */
export function isAllowedImageSource(src: string): boolean {
  return isBlobRef(src) || isWebUrl(src);
}

/** The source to keep, or the empty text when the source may not be drawn. */
export function safeImageSource(src: unknown): string {
  return typeof src === 'string' && isAllowedImageSource(src) ? src : '';
}

/** The link to keep, or null when the address may not be followed. */
export function safeLink(href: unknown): string | null {
  return typeof href === 'string' && isAllowedLink(href) ? href : null;
}
