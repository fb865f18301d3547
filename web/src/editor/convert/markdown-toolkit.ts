// The Markdown toolkit as this program uses it: CommonMark with GFM tables, task lists, strikethrough and
// autolink literals and "$"/"$$" math, printed with fixed settings so exports are predictable.

import type { Root } from 'mdast';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import remarkParse from 'remark-parse';
import remarkStringify, { type Options as StringifyOptions } from 'remark-stringify';
import { unified } from 'unified';

const STRINGIFY: StringifyOptions = {
  bullet: '-',
  rule: '-',
  emphasis: '*',
  strong: '*',
  fences: true,
  listItemIndent: 'one',
  incrementListMarker: true,
  resourceLink: true,
};

const parser = unified().use(remarkParse).use(remarkGfm, { singleTilde: false }).use(remarkMath);
const printer = unified().use(remarkStringify, STRINGIFY).use(remarkGfm, { singleTilde: false }).use(remarkMath);

export function parseMarkdown(text: string): Root {
  return parser.parse(text) as Root;
}

export function printMarkdown(root: Root): string {
  return printer.stringify(root);
}

// Front matter: "---" on the first line, then "key: value" at once, up to a line "---" or "...". A page that
// starts with a divider exports "---" followed by a blank line, which this never takes for front matter.
const FRONT_MATTER = /^---[ \t]*\r?\n[A-Za-z0-9_-]+[ \t]*:[^\n]*\r?\n(?:[^\n]*\r?\n)*?(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;

/** The text without a leading front matter block. */
export function withoutFrontMatter(text: string): string {
  return text.replace(FRONT_MATTER, '');
}
