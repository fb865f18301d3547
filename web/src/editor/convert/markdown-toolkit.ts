// The Markdown toolkit as this program uses it: CommonMark with GFM tables, task lists, strikethrough and
// autolink literals and "$"/"$$" math, printed with fixed settings so exports are predictable.

import type { Root } from 'mdast';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkStringify, { type Options as StringifyOptions } from 'remark-stringify';
import { unified, type Processor } from 'unified';
import { pageMath } from './page-math';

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

interface FromMarkdownExtension {
  enter?: Record<string, unknown>;
  transforms?: unknown[];
}

/**
 * Bare addresses are read by the syntax alone, as GitHub reads them, so that an escaped "https\://" stays text:
 * the toolkit's second pass would link any address in any text, escaped or not.
 */
function literalAutolinksBySyntaxOnly(this: Processor): void {
  const data = this.data() as { fromMarkdownExtensions?: unknown[] };
  const strip = (extension: unknown): unknown => {
    if (Array.isArray(extension)) return extension.map(strip);
    const typed = extension as FromMarkdownExtension;
    return typed.enter && 'literalAutolink' in typed.enter ? { ...typed, transforms: [] } : extension;
  };
  data.fromMarkdownExtensions = (data.fromMarkdownExtensions ?? []).map(strip);
}

const parser = unified().use(remarkParse).use(remarkGfm, { singleTilde: false }).use(literalAutolinksBySyntaxOnly).use(pageMath);
const printer = unified().use(remarkStringify, STRINGIFY).use(remarkGfm, { singleTilde: false }).use(pageMath);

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
