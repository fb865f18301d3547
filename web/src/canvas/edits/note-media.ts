// A note that holds nothing but one playable file can become that clip on the board: a video or an audio element
// in the note's place and draw order. Empty paragraphs around the file do not count as content.
import type * as Y from 'yjs';
import { allBlocks, blockPlainText, readFragment } from '../../editor/schema';
import { parseBlobRef } from '../../model/blob-ref';
import { videoSize } from '../defaults';
import { AUDIO_MIMES, VIDEO_MIMES } from '../element';
import { ORIGIN_CANVAS, PAGE_NOTE_ID } from '../names';
import { getCanvasElement } from '../surface';
import { replaceCanvasElement } from './add';

export interface NoteMediaFile {
  kind: 'video' | 'audio';
  src: string;
  name: string;
  mime: string;
}

/** Before the clip has been probed, a video takes the usual 16:9 frame. */
const VIDEO_FRAME = { w: 640, h: 360 };

const kindOf = (mime: string): NoteMediaFile['kind'] | null =>
  (VIDEO_MIMES as readonly string[]).includes(mime) ? 'video' : (AUDIO_MIMES as readonly string[]).includes(mime) ? 'audio' : null;

/** The one playable file a note consists of, or null (the page note, other content, more files, no file). */
export function noteMediaFile(doc: Y.Doc, noteId: string): NoteMediaFile | null {
  const note = getCanvasElement(doc, noteId);
  if (!note || note.type !== 'note' || note.id === PAGE_NOTE_ID) return null;
  const blocks = allBlocks(readFragment(doc.getXmlFragment(note.field)))
    .map((visit) => visit.block)
    .filter((block) => !(block.type.name === 'paragraph' && blockPlainText(block).trim() === ''));
  if (blocks.length !== 1 || blocks[0].type.name !== 'attachment') return null;
  const { src, name, mime } = blocks[0].attrs as { src: unknown; name: unknown; mime: unknown };
  if (typeof src !== 'string' || !parseBlobRef(src) || typeof mime !== 'string') return null;
  const kind = kindOf(mime);
  return kind ? { kind, src, name: typeof name === 'string' ? name : '', mime } : null;
}

/**
 * Replaces the note with its clip, top-left corner kept, in one transaction: the note's content goes with it, and
 * undo brings both back. The note leaves page mode. Null when the note is not one playable file.
 */
export function turnNoteIntoMedia(doc: Y.Doc, noteId: string, userId: string): NoteMediaFile | null {
  const file = noteMediaFile(doc, noteId);
  const note = getCanvasElement(doc, noteId);
  if (!file || note?.type !== 'note') return null;
  const place = { x: note.x, y: note.y };
  const clip =
    file.kind === 'video'
      ? { type: 'video' as const, ...place, ...videoSize(VIDEO_FRAME.w, VIDEO_FRAME.h), naturalW: VIDEO_FRAME.w, naturalH: VIDEO_FRAME.h }
      : { type: 'audio' as const, ...place };
  doc.transact(() => {
    const fragment = doc.getXmlFragment(note.field);
    if (fragment.length > 0) fragment.delete(0, fragment.length);
    replaceCanvasElement(doc, noteId, { ...clip, src: file.src, name: file.name, mime: file.mime }, userId);
  }, ORIGIN_CANVAS);
  return file;
}
