// Sizes of text before any view has measured it: a note's height from its Markdown, a text element's box. The
// view replaces both with what it draws; these only have to be close enough that placement leaves no overlaps.

const NOTE_PADDING_X = 112;
const AVERAGE_GLYPH = 0.58;
const BODY_FONT = 16;
const BODY_LINE = 25.6;
const LIST_INDENT = 24;
const QUOTE_INDENT = 14;
const CODE_OPEN = 32;
const CODE_LINE = 22.4;
const HEADINGS = [
  { font: 30, line: 1.25, margin: 32 },
  { font: 24, line: 1.3, margin: 24 },
  { font: 20, line: 1.35, margin: 16 },
  { font: 17, line: 1.4, margin: 16 },
];

/** Images, links and emphasis marks are not drawn as typed, so they are not counted. */
function visibleText(line: string): string {
  return line
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/(\*\*|__|\*|_|~~|`)/g, '');
}

function wrappedLines(text: string, usable: number, font: number, indent: number): number {
  const perLine = Math.floor(Math.max(usable - indent, 40) / (AVERAGE_GLYPH * font));
  return Math.max(1, Math.ceil([...visibleText(text)].length / Math.max(1, perLine)));
}

interface Block {
  height: number;
  margin: number;
}

/** The height a note of width `width` takes for its Markdown text. */
export function estimateNoteHeight(markdown: string, width: number): number {
  const usable = Math.max(40, width - NOTE_PADDING_X);
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  let code: number | null = null;
  const flush = (): void => {
    if (paragraph.length === 0) return;
    const lines = wrappedLines(paragraph.join(' '), usable, BODY_FONT, 0);
    blocks.push({ height: lines * BODY_LINE, margin: 0 });
    paragraph = [];
  };
  for (const raw of markdown.split('\n')) {
    if (code !== null) {
      if (/^\s*```/.test(raw)) {
        blocks.push({ height: CODE_OPEN + code * CODE_LINE, margin: 0 });
        code = null;
      } else code++;
      continue;
    }
    if (/^\s*```/.test(raw)) {
      flush();
      code = 0;
      continue;
    }
    const line = raw.trimEnd();
    if (line.trim() === '') {
      flush();
      continue;
    }
    const heading = /^(#{1,6})\s+(.*)$/.exec(line.trim());
    const item = /^((?: {2}|\t)*)(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?(.*)$/.exec(line);
    const quote = /^\s*>\s?(.*)$/.exec(line);
    if (heading) {
      flush();
      const level = HEADINGS[Math.min(heading[1].length, 4) - 1];
      const lines = wrappedLines(heading[2], usable, level.font, 0);
      blocks.push({ height: lines * level.font * level.line, margin: level.margin });
    } else if (item) {
      flush();
      const depth = item[1].replace(/\t/g, '  ').length / 2 + 1;
      const lines = wrappedLines(item[2], usable, BODY_FONT, depth * LIST_INDENT);
      blocks.push({ height: lines * BODY_LINE, margin: 0 });
    } else if (quote) {
      flush();
      blocks.push({ height: wrappedLines(quote[1], usable, BODY_FONT, QUOTE_INDENT) * BODY_LINE, margin: 0 });
    } else if (/^\s*\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?\s*$/.test(line) && line.includes('-')) {
      // A table's separator row draws nothing.
    } else paragraph.push(line.trim());
  }
  flush();
  if (code !== null) blocks.push({ height: CODE_OPEN + code * CODE_LINE, margin: 0 });
  if (blocks.length === 0) blocks.push({ height: BODY_LINE, margin: 0 });
  const total = blocks.reduce((sum, block, i) => sum + block.height + 2 + (i > 0 ? block.margin : 0), 0);
  return Math.ceil(66 + Math.max(192, total * 1.15));
}

/** A text element's box at a font size in pixels, at least `minWidth` wide. */
export function measureText(text: string, fontSize: number, minWidth: number): { w: number; h: number } {
  const lines = text.split('\n');
  const longest = Math.max(...lines.map((line) => [...line].length));
  return {
    w: Math.max(minWidth, Math.ceil(longest * fontSize * AVERAGE_GLYPH)),
    h: Math.ceil(lines.length * fontSize * 1.3),
  };
}
