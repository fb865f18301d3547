// Writing a planned canvas into a new page document: every element through the canvas model's own defaults and
// map writer, notes' texts into their fragments, connector boxes routed, and a page note where the board has room
// when the plan has none.
import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { withDefaults } from '../../canvas/defaults';
import { isAttached, type CanvasEnd } from '../../canvas/element';
import { elementMap } from '../../canvas/element-map';
import { ORIGIN_CANVAS, PAGE_NOTE_ID, surfaceOf } from '../../canvas/names';
import { freeSpot } from '../../canvas/ops/place';
import { rerouteConnectors } from '../../canvas/reroute';
import { listCanvasElements } from '../../canvas/surface';
import { keyBetween, keysBetween } from '../../documents/order-keys';
import { writeFragment } from '../../editor/schema';
import { newId } from '../../model/new-id';
import type { PlanCanvas, PlanCanvasElement } from './plan';

/** The page note a canvas without a shown note gets. */
export const PLACED_PAGE_NOTE = { w: 360, h: 120 } as const;

export interface CanvasWriteDeps {
  userId: string;
  /** The stored file's reference for a plan file, or nothing when it was not stored. */
  fileRef(path: string): string | undefined;
  /** A note's text as page content. */
  noteContent(text: string): PMNode;
  /** An element whose file was not stored: it is left out. */
  onMissingFile(path: string): void;
}

/** Writes the canvas into the document, which holds no canvas yet; answers the number of elements written. */
export function writePlannedCanvas(doc: Y.Doc, canvas: PlanCanvas, deps: CanvasWriteDeps): number {
  const ids = new Map<string, string>();
  for (const element of canvas.elements) ids.set(element.key, element.key === PAGE_NOTE_ID ? PAGE_NOTE_ID : newId());

  const written: { element: PlanCanvasElement; fields: Record<string, unknown> }[] = [];
  const left = new Set<string>();
  for (const element of canvas.elements) {
    const fields: Record<string, unknown> = { ...element.fields };
    if (element.file !== undefined) {
      const src = deps.fileRef(element.file);
      if (!src) {
        deps.onMissingFile(element.file);
        left.add(element.key);
        continue;
      }
      fields.src = src;
    }
    written.push({ element, fields });
  }
  // Connector ends follow their elements' new ids; a connector to something left out goes too.
  const end = (value: CanvasEnd | undefined): CanvasEnd | null => {
    if (!value || !isAttached(value)) return value ?? null;
    const id = left.has(value.id) ? undefined : ids.get(value.id);
    return id ? { ...value, id } : null;
  };
  const kept = written.filter(({ element, fields }) => {
    if (element.fields.type !== 'connector') return true;
    const from = end(element.fields.from);
    const to = end(element.fields.to);
    if (!from || !to) return false;
    fields.from = from;
    fields.to = to;
    return true;
  });

  const hasPageNote = kept.some(({ element }) => element.key === PAGE_NOTE_ID);
  const keys = keysBetween(null, null, kept.length);
  const shown = kept.filter(({ element }) => element.pageOrder !== undefined).sort((a, b) => a.element.pageOrder! - b.element.pageOrder!);
  const pageOrders = new Map(keysBetween(null, null, shown.length).map((key, i) => [shown[i].element.key, key]));
  const now = Date.now();
  doc.transact(() => {
    const surface = surfaceOf(doc);
    kept.forEach(({ element, fields }, i) => {
      const id = ids.get(element.key)!;
      const pageOrder = pageOrders.get(element.key);
      if (pageOrder) Object.assign(fields, { showInPage: true, pageOrder });
      const stored = withDefaults(element.fields.type, id, fields);
      surface.set(id, elementMap({ ...stored, z: keys[i], createdAt: now, createdBy: deps.userId, updatedAt: now }));
      if (element.note !== undefined && id !== PAGE_NOTE_ID) writeFragment(doc.getXmlFragment(stored.field as string), deps.noteContent(element.note));
    });
    if (!hasPageNote) {
      const spot = freeSpot(listCanvasElements(doc));
      const fields = withDefaults('note', PAGE_NOTE_ID, { ...spot, ...PLACED_PAGE_NOTE });
      surface.set(PAGE_NOTE_ID, elementMap({ ...fields, z: keyBetween(null, keys[0] ?? null), createdAt: now, createdBy: deps.userId, updatedAt: now }));
    }
    rerouteConnectors(
      doc,
      kept.filter(({ element }) => element.fields.type === 'connector').map(({ element }) => ids.get(element.key)!),
      now,
    );
  }, ORIGIN_CANVAS);
  return kept.length + (hasPageNote ? 0 : 1);
}
