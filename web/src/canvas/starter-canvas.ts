// The starter canvas of a new workspace's tour: the page note, three frames that show what a canvas holds, and
// connectors between them. Written only onto an empty surface, so opening the tour again never adds a second copy.
import type * as Y from 'yjs';
import { WELCOME_CANVAS_NOTE } from '../documents/starter';
import { block, container, pageDoc, pageSchema, writeFragment } from '../editor/schema';
import { noteFragmentName, PAGE_FRAGMENT } from '../model/fragment';
import { addCanvasElements, type CanvasElementInput } from './edits/add';
import { ORIGIN_CANVAS_TEXT, surfaceOf } from './names';
import { ensurePageNote } from './page-note';

const STICKY_NOTES = [
  ['yellow', 'Notes hold any blocks, like a page: lists, checkboxes, images.'],
  ['blue', 'Double-click a note to write in it.'],
  ['green', 'Drag a note to move it.'],
] as const;
const STEPS = ['Capture', 'Sort', 'Do'];
const SHORTCUTS =
  'Press N for a note, S for a shape, C to connect two things, P to draw, F for a frame. Hold Space and drag to move around.';
const YOUR_NOTE = 'Write something here.';

function writeParagraph(doc: Y.Doc, field: string, text: string): void {
  writeFragment(doc.getXmlFragment(field), pageDoc([container(block('paragraph', {}, [pageSchema.text(text)]))]), ORIGIN_CANVAS_TEXT);
}

/** Lays out the starter canvas; false when the surface already holds something. */
export function applyStarterCanvas(doc: Y.Doc, userId: string): boolean {
  if (surfaceOf(doc).size > 0) return false;
  ensurePageNote(doc, userId);
  if (doc.getXmlFragment(PAGE_FRAGMENT).length === 0) writeParagraph(doc, PAGE_FRAGMENT, WELCOME_CANVAS_NOTE);

  const frames = addCanvasElements(
    doc,
    [
      { type: 'frame', x: 0, y: 240, w: 1120, h: 200, title: 'Sticky notes' },
      { type: 'frame', x: 0, y: 520, w: 1120, h: 240, title: 'Shapes and arrows' },
      { type: 'frame', x: 0, y: 840, w: 1120, h: 220, title: 'Your turn' },
    ],
    userId,
  );
  const notes = addCanvasElements(
    doc,
    STICKY_NOTES.map(([color], i): CanvasElementInput => ({ type: 'note', x: 40 + i * 360, y: 280, w: 320, h: 120, color })),
    userId,
  );
  STICKY_NOTES.forEach(([, text], i) => writeParagraph(doc, noteFragmentName(notes[i]), text));
  const shapes = addCanvasElements(
    doc,
    STEPS.map((label, i): CanvasElementInput => ({ type: 'shape', shape: 'rounded', x: 80 + i * 400, y: 590, w: 160, h: 100, label })),
    userId,
  );
  const [yourNote] = addCanvasElements(
    doc,
    [
      { type: 'text', x: 40, y: 890, w: 520, h: 84, text: SHORTCUTS, wrap: true },
      { type: 'note', x: 640, y: 880, w: 360, h: 120, color: 'yellow' },
    ],
    userId,
  ).slice(1);
  writeParagraph(doc, noteFragmentName(yourNote), YOUR_NOTE);
  addCanvasElements(
    doc,
    [
      { type: 'connector', mode: 'elbow', from: { id: shapes[0] }, to: { id: shapes[1] } },
      { type: 'connector', mode: 'elbow', from: { id: shapes[1] }, to: { id: shapes[2] }, label: 'when it is ready' },
      { type: 'connector', mode: 'curve', from: { id: notes[0] }, to: { id: shapes[0] } },
    ],
    userId,
  );
  return frames.length === 3;
}
