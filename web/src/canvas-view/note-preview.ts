// What a note shows when it holds no live editor: its first blocks as plain lines.
import type * as Y from 'yjs';
import { allBlocks, blockPlainText, readFragment } from '../editor/schema';
import { UNTITLED } from './selection';

export type PreviewEntry = { kind: 'image' } | { kind: 'heading'; level: 1 | 2 | 3; text: string } | { kind: 'text'; text: string };

export const PREVIEW_ENTRIES = 14;
const PREVIEW_CHARS = 240;

/** Up to 14 entries of the note's blocks in order, children included; the page note starts with the title. */
export function notePreview(fragment: Y.XmlFragment, pageTitle?: string): PreviewEntry[] {
  const out: PreviewEntry[] = [];
  if (pageTitle !== undefined) out.push({ kind: 'heading', level: 1, text: pageTitle || UNTITLED });
  let doc;
  try {
    doc = readFragment(fragment);
  } catch {
    return out;
  }
  for (const { block } of allBlocks(doc)) {
    if (out.length >= PREVIEW_ENTRIES) break;
    const name = block.type.name;
    if (name === 'image') out.push({ kind: 'image' });
    else if (name === 'heading' && block.attrs.level >= 1 && block.attrs.level <= 3) {
      out.push({ kind: 'heading', level: block.attrs.level, text: block.textContent.slice(0, PREVIEW_CHARS) });
    } else if (block.isTextblock) out.push({ kind: 'text', text: blockPlainText(block).slice(0, PREVIEW_CHARS) });
  }
  return out;
}
