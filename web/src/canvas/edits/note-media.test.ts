import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { Node as PMNode } from '@tiptap/pm/model';
import { allBlocks, block, container, pageDoc, pageSchema, readFragment, writeFragment } from '../../editor/schema';
import { noteField } from '../defaults';
import { ORIGIN_CANVAS_TEXT, PAGE_NOTE_ID } from '../names';
import { notesShownInPage } from '../page-mode-notes';
import { getCanvasElement, listCanvasElements } from '../surface';
import { createCanvasUndoManager } from '../undo';
import { addCanvasElements } from './add';
import { noteMediaFile, turnNoteIntoMedia } from './note-media';
import { showNoteInPage } from './page-mode';

const SRC = 'blob:' + 'c'.repeat(64);
const file = (mime: string, src = SRC) => block('attachment', { src, name: 'clip', size: 10, mime, caption: '' });
const para = (text = '') => block('paragraph', {}, text ? [pageSchema.text(text)] : []);

/** A shape below and a note on top holding the given blocks. */
function noteWith(blocks: PMNode[]) {
  const doc = new Y.Doc();
  const [, id] = addCanvasElements(
    doc,
    [
      { type: 'shape', x: 0, y: 0, w: 10, h: 10 },
      { type: 'note', x: 40, y: 60, w: 360 },
    ],
    'u1',
  );
  if (blocks.length > 0) writeFragment(doc.getXmlFragment(noteField(id)), pageDoc(blocks.map((b) => container(b))), ORIGIN_CANVAS_TEXT);
  return { doc, id };
}

describe('a note made of one playable file', () => {
  it.each([
    ['an MP4 video', [file('video/mp4')], 'video'],
    ['a WebM video between empty paragraphs', [para(), file('video/webm'), para()], 'video'],
    ['an MP3 clip', [file('audio/mpeg')], 'audio'],
    ['a FLAC clip', [file('audio/flac')], 'audio'],
    ['a PDF', [file('application/pdf')], null],
    ['a clip and a line of text', [file('video/mp4'), para('about it')], null],
    ['two clips', [file('audio/mpeg'), file('audio/mpeg')], null],
    ['a clip whose file is not stored here', [file('video/mp4', 'https://example.com/a.mp4')], null],
    ['nothing', [], null],
  ])('%s', (_name, blocks, kind) => {
    const { doc, id } = noteWith(blocks);
    expect(noteMediaFile(doc, id)?.kind ?? null).toBe(kind);
  });

  it('is never the page note or another kind of element', () => {
    const { doc } = noteWith([file('video/mp4')]);
    writeFragment(doc.getXmlFragment('content'), pageDoc([container(file('video/mp4'))]), ORIGIN_CANVAS_TEXT);
    const shape = listCanvasElements(doc).find((e) => e.type === 'shape')!;
    expect(noteMediaFile(doc, PAGE_NOTE_ID)).toBeNull();
    expect(noteMediaFile(doc, shape.id)).toBeNull();
    expect(turnNoteIntoMedia(doc, PAGE_NOTE_ID, 'u1')).toBeNull();
  });
});

describe('turning a note into its clip', () => {
  it('puts a video in its place and draw order, out of page mode, and one undo brings the note and its file back', () => {
    const { doc, id } = noteWith([file('video/mp4')]);
    showNoteInPage(doc, id, true);
    const before = getCanvasElement(doc, id)!;
    const { manager } = createCanvasUndoManager(doc);

    expect(turnNoteIntoMedia(doc, id, 'u2')).toMatchObject({ kind: 'video', src: SRC });
    expect(getCanvasElement(doc, id)).toMatchObject({ type: 'video', x: 40, y: 60, w: 640, h: 360, z: before.z, src: SRC, name: 'clip', mime: 'video/mp4' });
    expect(notesShownInPage(doc)).toEqual([]);
    expect(readFragment(doc.getXmlFragment(noteField(id))).childCount).toBe(0);
    expect(manager.undoStack).toHaveLength(1);

    manager.undo();
    expect(getCanvasElement(doc, id)).toMatchObject({ type: 'note', showInPage: true, z: before.z });
    expect(notesShownInPage(doc).map((n) => n.id)).toEqual([id]);
    expect(allBlocks(readFragment(doc.getXmlFragment(noteField(id)))).map((b) => b.block.attrs.src)).toEqual([SRC]);
  });

  it('makes an audio clip 72 high and leaves a note of other content alone', () => {
    const audio = noteWith([file('audio/ogg')]);
    turnNoteIntoMedia(audio.doc, audio.id, 'u1');
    expect(getCanvasElement(audio.doc, audio.id)).toMatchObject({ type: 'audio', x: 40, y: 60, h: 72, mime: 'audio/ogg' });

    const other = noteWith([file('video/mp4'), para('notes')]);
    expect(turnNoteIntoMedia(other.doc, other.id, 'u1')).toBeNull();
    expect(getCanvasElement(other.doc, other.id)?.type).toBe('note');
  });
});
