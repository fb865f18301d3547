// Obsidian's own Markdown (wiki links, embeds, highlights, callout fold markers) rewritten as plain Markdown, line by
// line, leaving fenced code, inline code and escapes exactly as they were.

export interface WikiTarget {
  kind: 'image' | 'attachment' | 'note';
  href: string;
  name?: string;
}

export type WikiResolver = (target: string, as: 'embed' | 'link') => WikiTarget | undefined;

export const WIKI_SCHEME = 'obsidian-wiki:';

const FENCE = /^(?:\s*>)*\s{0,3}(`{3,}|~{3,})(.*)$/;
const CALLOUT_FOLD = /^((?:\s*>)+\s*\[![^\]|]+(?:\|[^\]]*)?\])[+-]/;
const SIZE = /^\d+(?:x\d+)?$/;

function escapeText(text: string): string {
  return text.replace(/[[\]]/g, (bracket) => '\\' + bracket);
}

function withoutMd(target: string): string {
  return target.replace(/\.md$/i, '');
}

export function wikiHref(target: string): string {
  return WIKI_SCHEME + withoutMd(target).split('/').map(encodeURIComponent).join('/');
}

function embed(inner: string, resolve: WikiResolver): string {
  const bar = inner.indexOf('|');
  const rawTarget = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  const alias = bar < 0 ? undefined : inner.slice(bar + 1).trim();
  const target = rawTarget.replace(/#.*$/, '');
  const found = resolve(target, 'embed') ?? { kind: 'note' as const, href: wikiHref(target) };
  if (found.kind === 'image') return `![${escapeText(alias && !SIZE.test(alias) ? alias : '')}](${found.href})`;
  if (found.kind === 'attachment') return `[${escapeText(alias || found.name || target)}](${found.href})`;
  return `[${escapeText(alias || withoutMd(target))}](${found.href})`;
}

function link(inner: string, resolve: WikiResolver): string {
  const bar = inner.indexOf('|');
  const rawTarget = (bar < 0 ? inner : inner.slice(0, bar)).trim();
  const alias = bar < 0 ? undefined : inner.slice(bar + 1).trim();
  if (rawTarget.startsWith('#')) return escapeText(alias || rawTarget.replace(/^#+/, '').trim());
  const target = rawTarget.replace(/#.*$/, '');
  const href = resolve(target, 'link')?.href ?? wikiHref(target);
  return `[${escapeText(alias || rawTarget)}](${href})`;
}

function runLength(line: string, at: number): number {
  let run = 0;
  while (line[at + run] === '`') run++;
  return run;
}

/** Where a run of exactly `length` backticks starts at or after `from`; -1 when none. */
function closingRun(line: string, from: number, length: number): number {
  for (let at = line.indexOf('`', from); at >= 0; at = line.indexOf('`', at)) {
    const run = runLength(line, at);
    if (run === length) return at;
    at += run;
  }
  return -1;
}

/** One line outside fenced code. */
function convertInline(line: string, resolve: WikiResolver): string {
  let out = '';
  let i = 0;
  while (i < line.length) {
    const ch = line[i];
    if (ch === '\\' && i + 1 < line.length) {
      out += line.slice(i, i + 2);
      i += 2;
      continue;
    }
    if (ch === '`') {
      const run = runLength(line, i);
      const end = closingRun(line, i + run, run);
      const stop = end < 0 ? i + run : end + run;
      out += line.slice(i, stop);
      i = stop;
      continue;
    }
    if (ch === '!' && line.startsWith('[[', i + 1)) {
      const close = line.indexOf(']]', i + 3);
      if (close > i + 3) {
        out += embed(line.slice(i + 3, close), resolve);
        i = close + 2;
        continue;
      }
    }
    if (ch === '[' && line[i + 1] === '[') {
      const close = line.indexOf(']]', i + 2);
      if (close > i + 2) {
        out += link(line.slice(i + 2, close), resolve);
        i = close + 2;
        continue;
      }
    }
    if (ch === '=' && line[i + 1] === '=' && line[i + 2] !== '=' && line[i - 1] !== '=') {
      const close = line.indexOf('==', i + 2);
      if (close > i + 2 && line[close + 2] !== '=' && line[close - 1] !== '=') {
        out += `<mark>${convertInline(line.slice(i + 2, close), resolve)}</mark>`;
        i = close + 2;
        continue;
      }
    }
    out += ch;
    i++;
  }
  return out;
}

export function convertWikiSyntax(markdown: string, resolve: WikiResolver): string {
  const lines = markdown.split('\n');
  let fence: { char: string; length: number } | null = null;
  return lines
    .map((line) => {
      const match = FENCE.exec(line);
      if (fence) {
        if (match && match[1][0] === fence.char && match[1].length >= fence.length && match[2].trim() === '') fence = null;
        return line;
      }
      if (match && !(match[1][0] === '`' && match[2].includes('`'))) {
        fence = { char: match[1][0], length: match[1].length };
        return line;
      }
      return convertInline(line.replace(CALLOUT_FOLD, '$1'), resolve);
    })
    .join('\n');
}
