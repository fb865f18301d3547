// The page a share becomes: the note, a bookmark of the link, the shared text, then the images.
import type { Node as PMNode } from '@tiptap/pm/model';
import { block, container, pageDoc, pageSchema } from '../../editor/schema';
import { noteParts } from './parse-share';

export interface SharePreview {
  title?: string | null;
  description?: string | null;
  image?: string | null;
  favicon?: string | null;
}

export interface ShareContentInput {
  note: string;
  link: string | null;
  /** The title typed on the sheet. */
  title: string;
  text: string | null;
  preview: SharePreview | null;
  images: readonly { hash: string; name: string }[];
}

const FALLBACK_TEXT_CHARS = 2000;

const paragraph = (text: string) => container(block('paragraph', { textAlign: 'left' }, text ? [pageSchema.text(text)] : []));

export function shareContent(input: ShareContentInput): PMNode {
  const blocks = [...noteParts(input.note).map(paragraph)];
  if (input.link) {
    const preview = input.preview;
    blocks.push(
      container(
        block('bookmark', {
          url: input.link,
          title: preview?.title || input.title.trim() || null,
          description: preview?.description ?? null,
          image: preview?.image ?? null,
          favicon: preview?.favicon ?? null,
        }),
      ),
    );
  }
  if (input.text) blocks.push(...noteParts(input.text).map(paragraph));
  for (const image of input.images) blocks.push(container(block('image', { src: 'blob:' + image.hash, alt: image.name, caption: '', width: null })));
  const doc = pageDoc(blocks);
  try {
    doc.check();
    return doc;
  } catch {
    return pageDoc([paragraph(input.link ?? (input.text ?? '').slice(0, FALLBACK_TEXT_CHARS))]);
  }
}
