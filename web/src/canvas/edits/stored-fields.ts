// Writing single fields of a stored element: the clamps every write keeps, and text fields changed by their
// smallest edit so that someone typing in the same label at the same time keeps their letters.
import * as Y from 'yjs';
import { AUDIO_HEIGHT, clampWidth } from '../defaults';
import { isAttached, TEXT_FIELDS, type CanvasElement } from '../element';
import { storedValue } from '../element-map';
import { surfaceOf } from '../names';
import { getCanvasElement } from '../surface';

/** Fields no update may change. */
export const FIXED_FIELDS: ReadonlySet<string> = new Set(['id', 'type', 'createdAt', 'createdBy']);

export interface StoredElement {
  element: CanvasElement;
  map: Y.Map<unknown>;
}

/** The valid element under `id` with its map; null for a missing or invalid one, which edits leave alone. */
export function storedElement(doc: Y.Doc, id: string): StoredElement | null {
  const element = getCanvasElement(doc, id);
  const map = surfaceOf(doc).get(id);
  return element && map ? { element, map } : null;
}

export const isTextField = (key: string): boolean => (TEXT_FIELDS as readonly string[]).includes(key);

/** Replaces the text by keeping the common prefix and suffix and editing only what lies between. */
export function editText(text: Y.Text, next: string): void {
  const current = text.toString();
  if (current === next) return;
  let start = 0;
  const shortest = Math.min(current.length, next.length);
  while (start < shortest && current[start] === next[start]) start++;
  let end = 0;
  while (end < shortest - start && current[current.length - 1 - end] === next[next.length - 1 - end]) end++;
  // Never cut a surrogate pair in half: step back onto the pair's first half.
  if (start > 0 && isHighSurrogate(current.charCodeAt(start - 1))) start--;
  if (end > 0 && isLowSurrogate(current.charCodeAt(current.length - end))) end--;
  const removed = current.length - start - end;
  if (removed > 0) text.delete(start, removed);
  const inserted = next.slice(start, next.length - end);
  if (inserted !== '') text.insert(start, inserted);
}

const isHighSurrogate = (code: number): boolean => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number): boolean => code >= 0xdc00 && code <= 0xdfff;

/** Sets a text field, turning a plain string into collaborative text first. */
export function writeText(map: Y.Map<unknown>, key: string, text: string): void {
  let current = map.get(key);
  if (!(current instanceof Y.Text)) {
    current = new Y.Text(typeof current === 'string' ? current : '');
    map.set(key, current);
  }
  editText(current as Y.Text, text);
}

/** Writes one field under the clamps; undefined removes it. */
export function writeField(map: Y.Map<unknown>, type: CanvasElement['type'], key: string, value: unknown): void {
  if (FIXED_FIELDS.has(key)) return;
  if (value === undefined) {
    map.delete(key);
    return;
  }
  if (isTextField(key) && typeof value === 'string') return writeText(map, key, value);
  if (key === 'labelPos' && typeof value === 'number') value = Math.min(0.9, Math.max(0.1, value));
  if (key === 'w' && typeof value === 'number') value = clampWidth(type, value);
  if (key === 'h' && type === 'audio') value = AUDIO_HEIGHT;
  map.set(key, storedValue(key, value));
}

/** The elements a connector's ends are on: when an end moves away, the ports left behind close up. */
export function attachedIds(element: CanvasElement): string[] {
  if (element.type !== 'connector') return [];
  return [element.from, element.to].filter(isAttached).map((end) => end.id);
}
