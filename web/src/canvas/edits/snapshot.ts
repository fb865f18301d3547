// A plain copy of elements as they are now, for the assistant and for undo of agent steps.
import * as Y from 'yjs';
import { noteField } from '../defaults';
import { noteContentJson } from '../note-content';
import { PAGE_NOTE_ID } from '../names';
import { storedElement } from './stored-fields';

export interface CanvasSnapshot {
  id: string;
  fields: Record<string, unknown>;
  /** A note's own content, null when empty; absent for everything else, the page note included. */
  blocks?: Record<string, unknown> | null;
}

export function snapshotCanvasElements(doc: Y.Doc, ids: readonly string[]): CanvasSnapshot[] {
  const out: CanvasSnapshot[] = [];
  for (const id of ids) {
    const stored = storedElement(doc, id);
    if (!stored) continue;
    const fields: Record<string, unknown> = {};
    stored.map.forEach((value, key) => {
      fields[key] = value instanceof Y.AbstractType ? (value instanceof Y.Text ? value.toString() : value.toJSON()) : structuredClone(value);
    });
    const snapshot: CanvasSnapshot = { id, fields };
    if (stored.element.type === 'note' && id !== PAGE_NOTE_ID) snapshot.blocks = noteContentJson(doc, noteField(id));
    out.push(snapshot);
  }
  return out;
}
