// The plain text of a block, as search, previews and the assistant read it.

import type { Node as PMNode } from '@tiptap/pm/model';

export interface PlainTextOptions {
  /** The current title of a page, for page mentions and page link blocks. */
  pageTitle?: (pageId: string) => string | undefined;
}

/** Text of inline content: line breaks as newlines, equations as their LaTeX, mentions as title or day. */
export function inlineText(node: PMNode, options: PlainTextOptions = {}): string {
  let out = '';
  node.forEach((child) => {
    switch (child.type.name) {
      case 'text':
        out += child.text ?? '';
        break;
      case 'hardBreak':
        out += '\n';
        break;
      case 'inlineEquation':
        out += String(child.attrs.latex ?? '');
        break;
      case 'pageMention':
        out += options.pageTitle?.(String(child.attrs.pageId)) ?? '';
        break;
      case 'dateMention':
        out += String(child.attrs.date ?? '');
        break;
    }
  });
  return out;
}

const joinPresent = (...parts: unknown[]): string =>
  parts.filter((part): part is string => typeof part === 'string' && part !== '').join(' ');

function tableText(table: PMNode, options: PlainTextOptions): string {
  let anyText = false;
  const rows: string[] = [];
  table.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => {
      const text = inlineText(cell, options);
      if (text !== '') anyText = true;
      cells.push(text);
    });
    rows.push(cells.join(' | '));
  });
  return anyText ? rows.join('\n') : '';
}

/** The plain text of one block (the node inside a container, not the container). */
export function blockPlainText(block: PMNode, options: PlainTextOptions = {}): string {
  const attrs = block.attrs;
  switch (block.type.name) {
    case 'codeBlock':
      return block.textContent;
    case 'equation':
      return String(attrs.latex ?? '');
    case 'image':
      return joinPresent(attrs.alt, attrs.caption);
    case 'attachment':
      return joinPresent(attrs.name, attrs.caption);
    case 'bookmark':
      return joinPresent(attrs.title, attrs.url);
    case 'pageLink':
      return options.pageTitle?.(String(attrs.pageId)) ?? '';
    case 'table':
      return tableText(block, options);
    case 'divider':
    case 'canvasFrame':
    case 'dailyTasks':
    case 'database':
    case 'columnList':
    case 'column':
      return '';
    default:
      return block.isTextblock ? inlineText(block, options) : '';
  }
}
