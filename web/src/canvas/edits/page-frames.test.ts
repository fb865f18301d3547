import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { block, columnLayout, container, pageDoc, pageSchema, readFragment, writeFragment } from '../../editor/schema';
import { notesShownInPage } from '../page-mode-notes';
import { getCanvasElement } from '../surface';
import { addCanvasElements } from './add';
import { embedFramesInPage } from './embed-frames';
import { moveNoteInPage, showNoteInPage } from './page-mode';
import { snapshotCanvasElements } from './snapshot';
import { setCanvasText } from './update';

describe('notes in page mode', () => {
  function notes(count: number) {
    const doc = new Y.Doc();
    const ids = addCanvasElements(doc, Array.from({ length: count }, () => ({ type: 'note' as const })), 'u1');
    const shown = () => notesShownInPage(doc).map((n) => n.id);
    return { doc, ids, shown };
  }

  it('adds notes after the last one shown and removes both fields when turned off', () => {
    const { doc, ids, shown } = notes(3);
    for (const id of [ids[2], ids[0], ids[1]]) showNoteInPage(doc, id, true);
    expect(shown()).toEqual([ids[2], ids[0], ids[1]]);
    showNoteInPage(doc, ids[0], false);
    expect(shown()).toEqual([ids[2], ids[1]]);
    expect(getCanvasElement(doc, ids[0])).not.toHaveProperty('pageOrder');
    expect(showNoteInPage(doc, 'page', true)).toBe(false);
  });

  it('swaps a note with its neighbour, and not past either end', () => {
    const { doc, ids, shown } = notes(3);
    for (const id of ids) showNoteInPage(doc, id, true);
    expect(moveNoteInPage(doc, ids[2], 'up')).toBe(true);
    expect(shown()).toEqual([ids[0], ids[2], ids[1]]);
    expect(moveNoteInPage(doc, ids[0], 'down')).toBe(true);
    expect(shown()).toEqual([ids[2], ids[0], ids[1]]);
    expect(moveNoteInPage(doc, ids[2], 'up')).toBe(false);
    expect(moveNoteInPage(doc, ids[1], 'down')).toBe(false);
  });
});

const para = (text: string, id: string) => container(block('paragraph', {}, [pageSchema.text(text)]), [], { id });

describe('frames in the page', () => {
  function page() {
    const doc = new Y.Doc();
    writeFragment(doc.getXmlFragment('content'), pageDoc([para('one', 'b1'), columnLayout([[para('in column', 'b2')]]), para('two', 'b3')]));
    const [frame] = addCanvasElements(doc, [{ type: 'frame', title: 'Plan' }], 'u1');
    const order = () => {
      const out: string[] = [];
      readFragment(doc.getXmlFragment('content')).firstChild!.forEach((c) => out.push(c.firstChild!.type.name === 'canvasFrame' ? 'frame' : c.textContent));
      return out;
    };
    return { doc, frame, order };
  }

  it.each([
    ['at the end', undefined, ['one', 'in column', 'two', 'frame']],
    ['at the start', 'start', ['frame', 'one', 'in column', 'two']],
    ['after a block', 'b1', ['one', 'frame', 'in column', 'two']],
    ['after the layout holding a block in a column', 'b2', ['one', 'in column', 'frame', 'two']],
  ])('inserts a frame block %s', (_name, after, expected) => {
    const { doc, frame, order } = page();
    const [blockId] = embedFramesInPage(doc, [frame], 'page-1', { after });
    expect(order()).toEqual(expected);
    expect(blockId).toMatch(/^[A-Za-z0-9_-]{21}$/);
  });

  it('writes the frame, page, title and caption, and skips what is not a frame', () => {
    const { doc, frame } = page();
    expect(embedFramesInPage(doc, ['missing'], 'page-1')).toEqual([]);
    embedFramesInPage(doc, [frame, 'missing'], 'page-1', { caption: 'Our plan' });
    const blocks = readFragment(doc.getXmlFragment('content')).firstChild!;
    expect(blocks.lastChild!.firstChild!.attrs).toEqual({ frameId: frame, pageId: 'page-1', title: 'Plan', caption: 'Our plan' });
  });
});

describe('snapshots', () => {
  it('gives plain fields and a note own content', () => {
    const doc = new Y.Doc();
    const [shape, note] = addCanvasElements(doc, [{ type: 'shape', label: 'Go' }, { type: 'note' }], 'u1');
    setCanvasText(doc, shape, 'label', 'Go on');
    const [shapeShot, noteShot, pageShot] = snapshotCanvasElements(doc, [shape, note, 'page', 'missing']);
    expect(shapeShot.fields).toMatchObject({ type: 'shape', label: 'Go on' });
    expect(shapeShot).not.toHaveProperty('blocks');
    expect(noteShot.blocks).toBeNull();
    expect(pageShot).not.toHaveProperty('blocks');
    writeFragment(doc.getXmlFragment(`note:${note}`), pageDoc([para('x', 'b9')]));
    expect(snapshotCanvasElements(doc, [note])[0].blocks).toMatchObject({ type: 'doc' });
  });
});
