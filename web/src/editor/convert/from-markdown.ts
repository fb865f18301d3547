// Markdown to blocks: the toolkit parses, then the page's own forms are read back from links, HTML comments and
// inline HTML (see to-markdown.ts for what is written).

import type { Node as PMNode } from '@tiptap/pm/model';
import { pageDoc } from '../schema';
import { parseMarkdown, withoutFrontMatter } from './markdown-toolkit';
import { blocksFromMdast, collectDefinitions, markAutolinks, newContext, normalizeLayouts, type ConvertContext, type MdNode } from './mdast-to-blocks';
import type { ImportOptions } from './options';

/** A page document of one block group, at least one empty paragraph. */
export function markdownToBlocks(markdown: string, options: ImportOptions = {}): PMNode {
  const text = withoutFrontMatter(markdown);
  const root = parseMarkdown(text) as unknown as MdNode;
  markAutolinks(root, text);
  const ctx = newContext(options);
  collectDefinitions(root, ctx);
  return finish(blocksFromMdast(root.children ?? [], ctx), ctx);
}

export function finish(containers: PMNode[], ctx: ConvertContext): PMNode {
  if (ctx.droppedDataImages > 0) ctx.options.onDataImagesDropped?.(ctx.droppedDataImages);
  return pageDoc(normalizeLayouts(containers));
}
