// What a shared title, text and link become on the "Save to Inbox" sheet.

export interface ShareFields {
  title?: string;
  text?: string;
  url?: string;
}

export interface ParsedShare {
  /** A normalised http or https address, or null. */
  link: string | null;
  /** The shared text, or null when it was empty or only the link. */
  text: string | null;
  title: string;
}

const TITLE_CHARS = 60;
// An address runs to white space, an angle bracket or a quote.
const ADDRESS_IN_TEXT = /https?:\/\/[^\s<>"']+/i;
const TRAILING = /[.,;:!?)\]}]+$/;

function webAddress(text: string): string | null {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

function findAddress(text: string | undefined): { raw: string; link: string } | null {
  const match = text ? ADDRESS_IN_TEXT.exec(text) : null;
  if (!match) return null;
  const raw = match[0].replace(TRAILING, '');
  const link = webAddress(raw);
  return link ? { raw, link } : null;
}

function hostOf(link: string | null): string {
  if (!link) return '';
  try {
    return new URL(link).hostname;
  } catch {
    return '';
  }
}

export function parseShare({ title, text, url }: ShareFields): ParsedShare {
  const trimmedUrl = url?.trim() ?? '';
  const whole = trimmedUrl ? webAddress(trimmedUrl) : null;
  const found = whole ? null : (findAddress(url) ?? findAddress(text));
  const link = whole ?? found?.link ?? null;

  let body: string | null = text?.trim() || null;
  if (body !== null && (body === link || body === found?.raw || (trimmedUrl && body === trimmedUrl))) body = null;

  let heading = title?.trim() ?? '';
  if (!heading) heading = hostOf(link);
  if (!heading && body) heading = body.replace(/\s+/g, ' ').slice(0, TITLE_CHARS).trim();
  return { link, text: body, title: heading };
}

const MAX_PARTS = 200;

/** A note as paragraphs: split at blank lines, each part trimmed, lone line breaks read as spaces. */
export function noteParts(note: string): string[] {
  return note
    .replace(/\r\n?/g, '\n')
    .split(/\n[ \t]*\n/)
    .map((part) => part.trim().replace(/\s*\n\s*/g, ' '))
    .filter((part) => part !== '')
    .slice(0, MAX_PARTS);
}
