// Writing elements: one Y.Map per element, text fields as collaborative text so two people can type in one label,
// everything else (ends, routes, points) as plain values that change as a whole.
import * as Y from 'yjs';
import { TEXT_FIELDS } from './element';

const isTextField = (key: string): boolean => (TEXT_FIELDS as readonly string[]).includes(key);

/** The stored form of a value: a text field's string becomes a Y.Text, other values are copied plain. */
export function storedValue(key: string, value: unknown): unknown {
  if (isTextField(key) && typeof value === 'string') return new Y.Text(value);
  return structuredClone(value);
}

/** A new element map holding the fields; the id is the map's key, never a field. */
export function elementMap(fields: Record<string, unknown>): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  for (const [key, value] of Object.entries(fields)) {
    if (key !== 'id' && value !== undefined) map.set(key, storedValue(key, value));
  }
  return map;
}
