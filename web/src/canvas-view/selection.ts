// What the selection holds after a marquee, a delete or Tab, and how elements are named to assistive technology.
import { isAttached, type CanvasElement, type CanvasEnd } from '../canvas/element';
import { PAGE_NOTE_ID } from '../canvas/names';
import { SHAPE_NAMES } from './tools';

export const PAGE_NOT_DELETABLE = "The page itself can't be deleted here";
export const UNTITLED = 'Untitled';

/** A marquee's selection: the touched elements, added to the earlier selection with Shift. */
export function marqueeSelection(before: readonly string[], touched: readonly string[], additive: boolean): string[] {
  if (!additive) return [...touched];
  const out = [...before];
  for (const id of touched) if (!out.includes(id)) out.push(id);
  return out;
}

/** A delete of the selection: the page note stays, with a notice when it was asked for. */
export function deletePlan(selection: readonly string[]): { ids: string[]; notice: string | null } {
  const ids = selection.filter((id) => id !== PAGE_NOTE_ID);
  return { ids, notice: ids.length < selection.length ? PAGE_NOT_DELETABLE : null };
}

/** Elements in reading order: top to bottom, then left to right. */
export function readingOrder(elements: readonly CanvasElement[]): CanvasElement[] {
  return [...elements].sort((a, b) => a.y - b.y || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** The element Tab (or Shift+Tab) goes to from the selection, wrapping round. */
export function tabTarget(elements: readonly CanvasElement[], selection: readonly string[], back: boolean): string | null {
  const ordered = readingOrder(elements);
  if (ordered.length === 0) return null;
  const current = selection.length > 0 ? ordered.findIndex((e) => e.id === selection[selection.length - 1]) : -1;
  if (current < 0) return ordered[back ? ordered.length - 1 : 0].id;
  return ordered[(current + (back ? ordered.length - 1 : 1)) % ordered.length].id;
}

const withText = (base: string, text: string): string => (text ? `${base}: ${text}` : base);

function shortName(element: CanvasElement | undefined, pageTitle: string): string {
  if (!element) return 'a point';
  switch (element.type) {
    case 'text':
      return element.text || 'Text';
    case 'shape':
      return element.label || SHAPE_NAMES[element.shape];
    case 'frame':
      return element.title || 'Frame';
    default:
      return elementName(element, { pageTitle, byId: () => undefined });
  }
}

export interface NameContext {
  pageTitle: string;
  byId(id: string): CanvasElement | undefined;
}

export function elementName(element: CanvasElement, context: NameContext): string {
  switch (element.type) {
    case 'note':
      return element.id === PAGE_NOTE_ID ? `Note: ${context.pageTitle || UNTITLED}` : 'Note';
    case 'text':
      return `Text: ${element.text}`;
    case 'shape':
      return withText(SHAPE_NAMES[element.shape], element.label);
    case 'connector': {
      if (!element.label) return 'Connector';
      const end = (e: CanvasEnd) => shortName(isAttached(e) ? context.byId(e.id) : undefined, context.pageTitle);
      return `Connector from ${end(element.from)} to ${end(element.to)}: ${element.label}`;
    }
    case 'pen':
      return 'Drawing';
    case 'image':
      return withText('Image', element.alt);
    case 'video':
      return withText('Video', element.name);
    case 'audio':
      return withText('Audio', element.name);
    case 'frame':
      return withText('Frame', element.title);
  }
}

export function selectionAnnouncement(selection: readonly string[], context: NameContext): string {
  if (selection.length === 0) return '';
  if (selection.length > 1) return `${selection.length} elements selected`;
  const element = context.byId(selection[0]);
  return element ? `Selected: ${elementName(element, context)}` : '';
}
