// Placing a prepared group of elements (a diagram) as one block: the group's box is placed like a single element
// and everything in it is added at once, free connector ends moving with it.
import type * as Y from 'yjs';
import type { CanvasSnapshot } from '../edits';
import type { CanvasElementInput } from '../edits/add';
import { isAttached, type CanvasEnd } from '../element';
import { PAGE_NOTE_ID } from '../names';
import { placementBox, storedPosition, type Size } from './place';
import { CanvasSession, type ActivityStep } from './session';

export interface CanvasGroup {
  /** Elements with ids of their own (connector ends name them) and positions inside the group's box. */
  elements: readonly (CanvasElementInput & { id: string; x: number; y: number })[];
  size: Size;
  place?: unknown;
}

export interface CanvasGroupResult {
  created: string[];
  before: CanvasSnapshot[];
  pageNoteCreated: boolean;
  trace: ActivityStep[];
}

const shiftEnd = (end: CanvasEnd, dx: number, dy: number): CanvasEnd => (isAttached(end) ? end : { x: end.x + dx, y: end.y + dy });

export function addCanvasGroup(doc: Y.Doc, group: CanvasGroup, options: { userId: string }): CanvasGroupResult {
  const session = new CanvasSession(doc, options.userId, (elements) => !elements.some((e) => e.id === PAGE_NOTE_ID));
  // A group holding frames is placed like a frame: its titles need their band, and it never goes inside a frame.
  const kind = group.elements.some((e) => e.type === 'frame') ? 'frame' : 'shape';
  const resolved = session.resolvePlace(group.place, kind, group.size, CanvasSession.fail, 0);
  const { x: dx, y: dy } = storedPosition(kind, resolved.point);
  const inputs = group.elements.map((element) => {
    const input: CanvasElementInput = { ...element, x: element.x + dx, y: element.y + dy };
    if (element.type === 'connector') {
      input.from = shiftEnd(element.from as CanvasEnd, dx, dy);
      input.to = shiftEnd(element.to as CanvasEnd, dx, dy);
    }
    return input;
  });
  const created = session.addAll(inputs);
  const grown: string[] = [];
  if (resolved.frame) {
    const box = placementBox({ type: kind, x: dx, y: dy, ...group.size });
    if (session.growFrame(resolved.frame.id, box)) grown.push(resolved.frame.id);
  }
  const before = session.snapshotsBefore(session.touched);
  session.commit();
  return { created, before, pageNoteCreated: session.pageNoteCreated, trace: [{ k: 'add', ids: [...created, ...grown] }] };
}
