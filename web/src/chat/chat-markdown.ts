// The small Markdown of chat answers, read into a tree the answer view draws. Models write a predictable subset
// (fenced code, tables, headings, rules, quotes, lists, paragraphs; code, links, page links, bold, strike and
// italics inline), and a tree drawn by React never becomes markup, so a hostile answer can only ever be text.
// Inline marks nest at most 4 levels; deeper marks read as their text.

export type Inline =
  | { type: 'text'; text: string }
  | { type: 'code'; text: string }
  | { type: 'break' }
  | { type: 'strong' | 'em' | 'del'; children: Inline[] }
  | { type: 'link'; href: string; children: Inline[] }
  /** A link to a page of the workspace: "qb:page:" targets and [[id|label]]. */
  | { type: 'page'; id: string; label: Inline[] };

export type Align = 'left' | 'center' | 'right' | null;

export interface ListItem {
  checked: boolean | null;
  children: Inline[];
}

export type Block =
  | { type: 'code'; language: string; text: string }
  | { type: 'table'; align: Align[]; head: Inline[][]; rows: Inline[][][] }
  | { type: 'heading'; level: 1 | 2 | 3 | 4; children: Inline[] }
  | { type: 'rule' }
  | { type: 'quote'; children: Block[] }
  | { type: 'bullets'; items: ListItem[] }
  | { type: 'numbered'; start: number; items: ListItem[] }
  | { type: 'paragraph'; children: Inline[] };

export const PAGE_LINK_PREFIX = 'qb:page:';
const MAX_DEPTH = 4;

const FENCE = /^\s{0,3}(`{3,}|~{3,})\s*([^\s`]*)/;
const HEADING = /^\s{0,3}(#{1,4})\s+(.*?)\s*#*\s*$/;
const RULE = /^\s{0,3}([-*_])(\s*\1){2,}\s*$/;
const QUOTE = /^\s{0,3}>\s?/;
const BULLET = /^\s{0,3}[-*+]\s+(.*)$/;
const NUMBERED = /^\s{0,3}(\d{1,9})[.)]\s+(.*)$/;
const TASK = /^\[([ xX])\]\s+(.*)$/;
const DELIMITER_CELL = /^\s*:?-+:?\s*$/;

/** Cells of a table row: split at "|" that is not escaped, in a code span or inside a wiki link. */
export function splitCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  const cells: string[] = [];
  let cell = '';
  let inCode = false;
  let wiki = 0;
  for (let i = 0; i < text.length; i += 1) {
    const char = text[i]!;
    if (char === '\\' && text[i + 1] === '|') {
      cell += '|';
      i += 1;
    } else if (char === '`') {
      inCode = !inCode;
      cell += char;
    } else if (!inCode && text.startsWith('[[', i)) {
      wiki += 1;
      cell += '[[';
      i += 1;
    } else if (!inCode && wiki > 0 && text.startsWith(']]', i)) {
      wiki -= 1;
      cell += ']]';
      i += 1;
    } else if (char === '|' && !inCode && wiki === 0) {
      cells.push(cell.trim());
      cell = '';
    } else cell += char;
  }
  cells.push(cell.trim());
  return cells;
}

function alignOf(cell: string): Align {
  const left = cell.trim().startsWith(':');
  const right = cell.trim().endsWith(':');
  return left && right ? 'center' : right ? 'right' : left ? 'left' : null;
}

const isDelimiterRow = (line: string | undefined) => line !== undefined && line.includes('-') && splitCells(line).every((cell) => DELIMITER_CELL.test(cell));
const isBlank = (line: string) => line.trim() === '';

function startsBlock(line: string, next: string | undefined): boolean {
  return FENCE.test(line) || HEADING.test(line) || RULE.test(line) || QUOTE.test(line) || BULLET.test(line) || NUMBERED.test(line) || (line.includes('|') && isDelimiterRow(next));
}

function listItem(text: string): ListItem {
  const task = TASK.exec(text);
  if (task) return { checked: task[1] !== ' ', children: parseInline(task[2]!) };
  return { checked: null, children: parseInline(text) };
}

export function parseChatMarkdown(source: string, depth = 0): Block[] {
  const lines = source.replace(/\r\n?/g, '\n').split('\n');
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    if (isBlank(line)) {
      i += 1;
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const marker = fence[1]!;
      const body: string[] = [];
      i += 1;
      while (i < lines.length && !lines[i]!.trim().startsWith(marker)) body.push(lines[i++]!);
      i += 1;
      blocks.push({ type: 'code', language: fence[2] ?? '', text: body.join('\n') });
      continue;
    }
    if (line.includes('|') && isDelimiterRow(lines[i + 1])) {
      const head = splitCells(line);
      const align = splitCells(lines[i + 1]!).map(alignOf);
      const rows: Inline[][][] = [];
      i += 2;
      while (i < lines.length && !isBlank(lines[i]!) && lines[i]!.includes('|')) {
        const cells = splitCells(lines[i++]!);
        rows.push(head.map((_, column) => parseInline(cells[column] ?? '')));
      }
      blocks.push({ type: 'table', align: head.map((_, column) => align[column] ?? null), head: head.map((cell) => parseInline(cell)), rows });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      blocks.push({ type: 'heading', level: heading[1]!.length as 1 | 2 | 3 | 4, children: parseInline(heading[2]!) });
      i += 1;
      continue;
    }
    if (RULE.test(line)) {
      blocks.push({ type: 'rule' });
      i += 1;
      continue;
    }
    if (QUOTE.test(line)) {
      const body: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i]!)) body.push(lines[i++]!.replace(QUOTE, ''));
      // A quote inside a quote inside… is read as text past the nesting limit.
      blocks.push({ type: 'quote', children: depth < MAX_DEPTH ? parseChatMarkdown(body.join('\n'), depth + 1) : [{ type: 'paragraph', children: [{ type: 'text', text: body.join(' ') }] }] });
      continue;
    }
    if (BULLET.test(line)) {
      const items: ListItem[] = [];
      let match: RegExpExecArray | null;
      while (i < lines.length && (match = BULLET.exec(lines[i]!))) {
        items.push(listItem(match[1]!));
        i += 1;
      }
      blocks.push({ type: 'bullets', items });
      continue;
    }
    const numbered = NUMBERED.exec(line);
    if (numbered) {
      const items: ListItem[] = [];
      let match: RegExpExecArray | null;
      while (i < lines.length && (match = NUMBERED.exec(lines[i]!))) {
        items.push(listItem(match[2]!));
        i += 1;
      }
      blocks.push({ type: 'numbered', start: Number(numbered[1]), items });
      continue;
    }
    const paragraph: string[] = [];
    while (i < lines.length && !isBlank(lines[i]!) && (paragraph.length === 0 || !startsBlock(lines[i]!, lines[i + 1]))) paragraph.push(lines[i++]!.trim());
    const children: Inline[] = [];
    paragraph.forEach((text, index) => {
      if (index > 0) children.push({ type: 'break' });
      children.push(...parseInline(text));
    });
    blocks.push({ type: 'paragraph', children });
  }
  return blocks;
}

const DELIMITED: readonly { open: string; type: 'strong' | 'em' | 'del' }[] = [
  { open: '**', type: 'strong' },
  { open: '__', type: 'strong' },
  { open: '~~', type: 'del' },
  { open: '*', type: 'em' },
];

function pushText(out: Inline[], text: string) {
  if (text === '') return;
  const last = out.at(-1);
  if (last?.type === 'text') last.text += text;
  else out.push({ type: 'text', text });
}

/** The closing bracket of a link's text, skipping nested brackets. */
function closingBracket(text: string, from: number): number {
  let depth = 0;
  for (let i = from; i < text.length; i += 1) {
    if (text[i] === '\\') i += 1;
    else if (text[i] === '[') depth += 1;
    else if (text[i] === ']') {
      if (depth === 0) return i;
      depth -= 1;
    }
  }
  return -1;
}

/**
 * Where a mark closes. The same mark opened again inside (after a blank, before text) nests and takes the next
 * closer; code spans are skipped; a single "*" steps over the "**" of bold inside it.
 */
function closingMark(text: string, open: string, from: number): number {
  let depth = 0;
  for (let at = from; at < text.length; at += 1) {
    if (text[at] === '\\') {
      at += 1;
      continue;
    }
    if (text[at] === '`') {
      const end = text.indexOf('`', at + 1);
      if (end > at) at = end;
      continue;
    }
    if (!text.startsWith(open, at)) continue;
    if (open === '*' && text[at + 1] === '*') {
      at += 1;
      continue;
    }
    const before = text[at - 1] ?? ' ';
    const after = text[at + open.length] ?? ' ';
    if (/\s/.test(before) && !/\s/.test(after)) {
      depth += 1;
      at += open.length - 1;
    } else if (!/\s/.test(before)) {
      if (depth === 0) return at;
      depth -= 1;
      at += open.length - 1;
    }
  }
  return -1;
}

export function parseInline(text: string, depth = 0): Inline[] {
  const out: Inline[] = [];
  let i = 0;
  while (i < text.length) {
    const char = text[i]!;
    if (char === '\\' && i + 1 < text.length && /[\\`*_~[\]|#>-]/.test(text[i + 1]!)) {
      pushText(out, text[i + 1]!);
      i += 2;
      continue;
    }
    if (char === '`') {
      const end = text.indexOf('`', i + 1);
      if (end > i) {
        out.push({ type: 'code', text: text.slice(i + 1, end) });
        i = end + 1;
        continue;
      }
    }
    if (text.startsWith('[[', i)) {
      const end = text.indexOf(']]', i + 2);
      if (end > i + 2) {
        const [id, ...label] = text.slice(i + 2, end).split('|');
        const shown = label.join('|').trim();
        out.push({ type: 'page', id: id!.trim(), label: shown ? [{ type: 'text', text: shown }] : [] });
        i = end + 2;
        continue;
      }
    }
    if (char === '[' && depth < MAX_DEPTH) {
      const close = closingBracket(text, i + 1);
      if (close > 0 && text[close + 1] === '(') {
        const end = text.indexOf(')', close + 2);
        if (end > close) {
          const href = text.slice(close + 2, end).trim().split(/\s+/)[0] ?? '';
          const label = parseInline(text.slice(i + 1, close), depth + 1);
          if (href.startsWith(PAGE_LINK_PREFIX)) out.push({ type: 'page', id: href.slice(PAGE_LINK_PREFIX.length), label });
          else out.push({ type: 'link', href, children: label });
          i = end + 1;
          continue;
        }
      }
    }
    const mark = depth < MAX_DEPTH ? DELIMITED.find((candidate) => text.startsWith(candidate.open, i)) : undefined;
    if (mark) {
      const end = closingMark(text, mark.open, i + mark.open.length);
      if (end > i + mark.open.length) {
        const inner = text.slice(i + mark.open.length, end);
        out.push({ type: mark.type, children: parseInline(inner, depth + 1) });
        i = end + mark.open.length;
        continue;
      }
    }
    pushText(out, char);
    i += 1;
  }
  return out;
}

/** Only these targets leave the application: anything else shows its text alone. */
export function isExternalLink(href: string): boolean {
  return /^(https?:\/\/|mailto:)/i.test(href);
}
