// The YAML front matter of exported Markdown: the small, flat part of YAML that pages need, written so that every
// value reads back as what it was (a text that looks like a number or a keyword is quoted).

export type FrontMatterValue = string | number | boolean | string[] | null | undefined;

const KEYWORDS = new Set(['true', 'false', 'yes', 'no', 'on', 'off', 'null', '~', '.inf', '-.inf', '+.inf', '.nan']);
const BARE_KEY = /^[A-Za-z0-9_.-]+$/;
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const RADIX_LITERAL = /^[+-]?0([xX][0-9a-fA-F]+|[oO]?[0-7]+)$/;
const NEEDS_QUOTES = /[:#"'\n\r\t\\[\]{},&*!|>%@`?]/;
const IGNORED_KEYS = new Set(['__proto__', 'constructor', 'prototype']);

function isKeyword(text: string): boolean {
  return KEYWORDS.has(text.toLowerCase());
}

function quote(text: string): string {
  const escaped = text
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\n')
    .replace(/\r/g, '\\r')
    .replace(/\t/g, '\\t');
  return `"${escaped}"`;
}

function scalarText(text: string): string {
  const quoted =
    text === '' ||
    /^\s|\s$/.test(text) ||
    NEEDS_QUOTES.test(text) ||
    text.startsWith('-') ||
    isKeyword(text) ||
    NUMBER.test(text) ||
    RADIX_LITERAL.test(text);
  return quoted ? quote(text) : text;
}

function scalar(value: string | number | boolean): string {
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return scalarText(String(value));
}

function key(name: string): string {
  return BARE_KEY.test(name) && !isKeyword(name) ? name : quote(name);
}

export function frontMatter(record: Record<string, FrontMatterValue>): string {
  const lines: string[] = [];
  for (const [name, value] of Object.entries(record)) {
    if (value === null || value === undefined) continue;
    if (Array.isArray(value)) {
      if (!value.length) lines.push(`${key(name)}: []`);
      else lines.push(`${key(name)}:`, ...value.map((item) => `  - ${scalar(item)}`));
    } else {
      lines.push(`${key(name)}: ${scalar(value)}`);
    }
  }
  return lines.length ? `---\n${lines.join('\n')}\n---\n` : '';
}

function unescapeDouble(body: string): string {
  return body.replace(/\\(.)/g, (_, ch: string) => {
    switch (ch) {
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case '0':
        return '\0';
      default:
        return ch;
    }
  });
}

/** A quoted text at the start of `text`: its value and what follows it, or null. */
function readQuoted(text: string): { value: string; rest: string } | null {
  if (text.startsWith('"')) {
    const match = /^"((?:[^"\\]|\\.)*)"/.exec(text);
    return match ? { value: unescapeDouble(match[1]), rest: text.slice(match[0].length) } : null;
  }
  if (text.startsWith("'")) {
    const match = /^'((?:[^']|'')*)'/.exec(text);
    return match ? { value: match[1].replace(/''/g, "'"), rest: text.slice(match[0].length) } : null;
  }
  return null;
}

function stripComment(text: string): string {
  const match = /\s#/.exec(text);
  return (match ? text.slice(0, match.index) : text).trim();
}

function parseScalar(raw: string): string | number | boolean | null {
  const text = raw.trim();
  const quoted = readQuoted(text);
  if (quoted) return quoted.value;
  const plain = stripComment(text);
  const lower = plain.toLowerCase();
  if (lower === 'true') return true;
  if (lower === 'false') return false;
  if (lower === 'null' || plain === '~' || plain === '') return null;
  if (NUMBER.test(plain)) return Number(plain);
  return plain;
}

function parseInlineList(text: string): string[] | null {
  const plain = text.trim();
  if (!plain.startsWith('[') || !plain.endsWith(']')) return null;
  const inner = plain.slice(1, -1).trim();
  if (!inner) return [];
  const items: string[] = [];
  // Commas inside quoted items are text.
  for (const part of inner.match(/\s*(?:"(?:[^"\\]|\\.)*"|'(?:[^']|'')*'|[^,]+)/g) ?? []) {
    const value = parseScalar(part);
    if (value !== null) items.push(String(value));
  }
  return items;
}

const FENCE = /^---[ \t]*$/;
const CLOSE = /^(---|\.\.\.)[ \t]*$/;

export function parseFrontMatter(input: string): { data: Record<string, unknown>; body: string } {
  const text = input.startsWith('\uFEFF') ? input.slice(1) : input;
  const lines = text.split(/\r?\n/);
  const none = { data: {}, body: input };
  if (!FENCE.test(lines[0] ?? '')) return none;
  const close = lines.findIndex((line, index) => index > 0 && CLOSE.test(line));
  if (close < 0) return none;
  const data: Record<string, unknown> = {};
  let list: string[] | null = null;
  for (const line of lines.slice(1, close)) {
    if (!line.trim() || line.trimStart().startsWith('#')) continue;
    if (list && /^\s*-(\s|$)/.test(line)) {
      const value = parseScalar(line.replace(/^\s*-/, ''));
      if (value !== null) list.push(String(value));
      continue;
    }
    if (/^\s/.test(line)) continue;
    list = null;
    const entry = readEntry(line);
    if (!entry || IGNORED_KEYS.has(entry.key)) continue;
    if (entry.value.trim() === '') {
      list = [];
      data[entry.key] = list;
      continue;
    }
    const inline = parseInlineList(entry.value);
    const value = inline ?? parseScalar(entry.value);
    if (value === null) continue;
    data[entry.key] = value;
  }
  return { data, body: lines.slice(close + 1).join('\n') };
}

function readEntry(line: string): { key: string; value: string } | null {
  const quoted = readQuoted(line);
  if (quoted) {
    const match = /^\s*:(\s|$)/.exec(quoted.rest);
    return match ? { key: quoted.value, value: quoted.rest.slice(match[0].length) } : null;
  }
  const match = /^([^:]+?)\s*:(\s|$)/.exec(line);
  return match ? { key: match[1], value: line.slice(match[0].length) } : null;
}
