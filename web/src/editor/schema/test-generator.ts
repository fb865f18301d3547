// Seeded random page documents for round-trip tests, limited to what Markdown can carry exactly: no ids or
// colours on containers, no alignment outside tables, children only where Markdown nests (lists, quotes,
// callouts, toggles), marked runs without white space at their edges.

import type { Node as PMNode } from '@tiptap/pm/model';
import { COLOR_NAMES } from './colors';
import { container } from './builders';
import { pageSchema } from './schema';
import * as n from './test-notation';
import { seededRandom as randomSource } from '../../testing/random';

export function seededRandom(seed: number): () => number {
  return randomSource(seed).next;
}

export class Gen {
  constructor(readonly random: () => number) {}
  int(low: number, high: number): number {
    return low + Math.floor(this.random() * (high - low + 1));
  }
  pick<T>(items: readonly T[]): T {
    return items[Math.floor(this.random() * items.length)];
  }
  chance(p: number): boolean {
    return this.random() < p;
  }
}

// Characters that Markdown must escape, without those that would start an autolink or a callout marker.
const WORD_CHARS = 'abcdefghijklmnopqrstuvwxyzABCXYZ0123456789*_#[]<>&\\`$|+-.=()"\'{}^%,;?éß字';
const EMOJI = ['💡', '🔥', '⚠️', '✅', '👍🏽', '🇫🇷', '❤️'];
const MARK_SETS: string[][] = [[], [], [], ['bold'], ['italic'], ['strike'], ['underline'], ['code'], ['bold', 'italic'], ['highlight'], ['textColor'], ['link'], ['link', 'bold'], ['underline', 'code']];

function word(g: Gen, chars = WORD_CHARS): string {
  let out = '';
  const length = g.int(1, 7);
  for (let i = 0; i < length; i++) out += g.pick([...chars]);
  return out;
}

const plainWord = (g: Gen) => word(g, 'abcdefghijklmnopqrstuvwxyz0123456789');

function markedText(g: Gen, text: string, names: string[]): PMNode[] {
  const marks = names.map((name) => {
    if (name === 'link') return pageSchema.marks.link.create({ href: 'https://e.com/' + plainWord(g) });
    if (name === 'highlight') return pageSchema.marks.highlight.create({ color: g.pick(COLOR_NAMES) });
    if (name === 'textColor') return pageSchema.marks.textColor.create({ color: g.pick(COLOR_NAMES) });
    return pageSchema.marks[name].create();
  });
  return [pageSchema.text(text, marks)];
}

/** Inline content: words with marks, single spaces, hard breaks, equations and mentions. */
export function inline(g: Gen, options: { breaks?: boolean; atoms?: boolean } = {}): PMNode[] {
  const out: PMNode[] = [];
  const count = g.int(1, 6);
  for (let i = 0; i < count; i++) {
    if (i > 0) {
      if (options.breaks !== false && g.chance(0.1)) out.push(n.br());
      else out.push(pageSchema.text(' '));
    }
    const roll = g.random();
    if (options.atoms !== false && roll < 0.06) out.push(n.math('x^' + plainWord(g)));
    else if (options.atoms !== false && roll < 0.1) out.push(n.mention(plainWord(g)));
    else if (options.atoms !== false && roll < 0.13) out.push(n.date(`20${g.int(10, 40)}-0${g.int(1, 9)}-1${g.int(0, 9)}`));
    else {
      const names = g.pick(MARK_SETS);
      const text = names.includes('code') ? word(g, 'abcdefxyz0123456789*_#[]<>&|$') : word(g);
      out.push(...markedText(g, text, names));
    }
  }
  if (options.breaks !== false && g.chance(0.05)) out.push(n.br());
  return out;
}

const inlineOrEmpty = (g: Gen, options?: { breaks?: boolean; atoms?: boolean }) => (g.chance(0.1) ? [] : inline(g, options));

function childBlocks(g: Gen, depth: number): PMNode[] {
  if (depth >= 2 || !g.chance(0.35)) return [];
  const count = g.int(1, 3);
  return Array.from({ length: count }, () => simpleBlock(g, depth + 1));
}

function withKids(type: string, attrs: Record<string, unknown>, content: PMNode[], kids: PMNode[]): PMNode {
  return container(pageSchema.nodes[type].create(attrs, content), kids);
}

/** One block that can sit anywhere, lists and their kin included. */
function simpleBlock(g: Gen, depth: number): PMNode {
  const roll = g.int(0, 9);
  switch (roll) {
    case 0:
    case 1:
      return withKids('paragraph', {}, inlineOrEmpty(g), []);
    case 2:
      return withKids('bulletListItem', {}, inlineOrEmpty(g), childBlocks(g, depth));
    case 3:
      return withKids('checkListItem', { checked: g.chance(0.5) }, inlineOrEmpty(g), childBlocks(g, depth));
    case 4:
      return withKids('quote', {}, inlineOrEmpty(g), childBlocks(g, depth));
    case 5:
      return withKids('callout', { icon: g.pick(EMOJI), color: g.pick(COLOR_NAMES) }, inlineOrEmpty(g), childBlocks(g, depth));
    case 6:
      return withKids('toggleListItem', {}, inline(g), childBlocks(g, depth));
    case 7:
      return n.code(g.pick([null, 'js', 'python']), Array.from({ length: g.int(1, 3) }, () => (g.chance(0.2) ? '' : word(g) + ' ' + word(g))).join('\n'));
    case 8:
      return withKids('heading', { level: g.int(1, 4) }, inlineOrEmpty(g), []);
    default:
      return withKids('numberedListItem', { start: null }, inlineOrEmpty(g), childBlocks(g, depth));
  }
}

function tableBlock(g: Gen, allowSpans = true): PMNode {
  const rows = g.int(1, 4);
  const width = g.int(1, 4);
  const covered = Array.from({ length: rows }, () => new Array<boolean>(width).fill(false));
  const rowNodes: PMNode[] = [];
  for (let r = 0; r < rows; r++) {
    const cells: PMNode[] = [];
    for (let c = 0; c < width; c++) {
      if (covered[r][c]) continue;
      let colspan = 1;
      let rowspan = 1;
      if (allowSpans && g.chance(0.15)) {
        while (c + colspan < width && !covered[r][c + colspan] && g.chance(0.5)) colspan++;
        while (r + rowspan < rows && g.chance(0.5)) rowspan++;
      }
      for (let rr = r; rr < r + rowspan; rr++) for (let cc = c; cc < c + colspan; cc++) covered[rr][cc] = true;
      cells.push(
        pageSchema.nodes.tableCell.create(
          {
            colspan,
            rowspan,
            textAlign: g.pick(['left', 'left', 'center', 'right']),
            textColor: g.chance(0.1) ? g.pick(COLOR_NAMES) : null,
            backgroundColor: g.chance(0.1) ? g.pick(COLOR_NAMES) : null,
          },
          g.chance(0.2) ? [] : inline(g, { atoms: true }),
        ),
      );
    }
    rowNodes.push(
      pageSchema.nodes.tableRow.create({ textColor: null, backgroundColor: g.chance(0.1) ? g.pick(COLOR_NAMES) : null }, cells),
    );
  }
  // A row covered entirely from above would have no cells, which no table may have.
  if (rowNodes.some((row) => row.childCount === 0)) return tableBlock(g, false);
  const columnColors = g.chance(0.2)
    ? JSON.stringify(Array.from({ length: width }, (_, i) => ({ text: i === 0 ? 'red' : null, background: g.chance(0.5) ? 'blue' : null })))
    : '[]';
  return container(
    pageSchema.nodes.table.create({ headerRow: g.chance(0.8), headerColumn: g.chance(0.2), columnColors }, rowNodes),
  );
}

function topBlock(g: Gen): PMNode {
  const roll = g.int(0, 12);
  switch (roll) {
    case 0:
      return n.hr();
    case 1:
      return n.equation('\\frac{' + plainWord(g) + '}{2}');
    case 2:
      return n.img({ src: 'https://e.com/' + plainWord(g) + '.png', alt: g.chance(0.5) ? plainWord(g) : '', caption: g.chance(0.5) ? word(g) : '' });
    case 3:
      return n.file({ src: 'blob:' + 'ab'.repeat(32), name: plainWord(g) + '.pdf', caption: g.chance(0.5) ? plainWord(g) : '' });
    case 4:
      return n.bookmark('https://e.com/' + plainWord(g));
    case 5:
      return n.pageLink(plainWord(g));
    case 6:
      return n.database(plainWord(g));
    case 7:
      return tableBlock(g);
    case 8:
      return n.columns(
        ...Array.from({ length: g.int(2, 3) }, () => ({
          width: g.chance(0.3) ? g.int(1, 4) : null,
          blocks: Array.from({ length: g.int(1, 2) }, () => simpleBlock(g, 1)),
        })),
      );
    default:
      return simpleBlock(g, 0);
  }
}

/** A page whose numbered lists start at null or at a number other than 1 on their first item only. */
export function randomPage(g: Gen): PMNode {
  const blocks = Array.from({ length: g.int(1, 8) }, () => topBlock(g));
  return n.doc(...fixListStarts(blocks, g));
}

function fixListStarts(blocks: PMNode[], g: Gen): PMNode[] {
  return blocks.map((block, index) => {
    const kind = block.child(0).type.name;
    const previous = index > 0 ? blocks[index - 1].child(0).type.name : null;
    if (kind === 'numberedListItem' && previous !== 'numberedListItem' && g.chance(0.3)) {
      return block.type.create(block.attrs, [block.child(0).type.create({ ...block.child(0).attrs, start: g.int(2, 9) }, block.child(0).content), ...(block.childCount > 1 ? [block.child(1)] : [])]);
    }
    return block;
  });
}
