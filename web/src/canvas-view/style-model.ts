// The style bar's values over a selection of mixed types: which stored field each control sets on each type, the
// value the selection shares (or "mixed"), and the patches a choice makes.
import type { CanvasElement, CanvasElementType } from '../canvas/element';

export type StyleKey = 'color' | 'fill' | 'shape' | 'strokeWidth' | 'strokeStyle' | 'size' | 'labelSize' | 'align' | 'bold' | 'mode' | 'startArrow' | 'endArrow';

export const MIXED = Symbol('mixed');

const FIELDS: Record<StyleKey, Partial<Record<CanvasElementType, string>>> = {
  color: { note: 'color', text: 'color', frame: 'color', pen: 'color', shape: 'stroke', connector: 'stroke' },
  fill: { shape: 'fill' },
  shape: { shape: 'shape' },
  strokeWidth: { shape: 'strokeWidth', connector: 'strokeWidth' },
  strokeStyle: { shape: 'strokeStyle', connector: 'strokeStyle' },
  size: { text: 'size' },
  labelSize: { shape: 'labelSize', connector: 'labelSize' },
  align: { text: 'align' },
  bold: { text: 'bold' },
  mode: { connector: 'mode' },
  startArrow: { connector: 'startArrow' },
  endArrow: { connector: 'endArrow' },
};

export const STYLE_KEYS = Object.keys(FIELDS) as StyleKey[];

const read = (element: CanvasElement, field: string): unknown => {
  const value = (element as unknown as Record<string, unknown>)[field];
  return field === 'bold' ? value === true : value;
};

/** The value the elements a control applies to share; MIXED when they differ; undefined when it applies to none. */
export function styleValue(elements: readonly CanvasElement[], key: StyleKey): unknown {
  let found: { value: unknown } | null = null;
  for (const element of elements) {
    const field = FIELDS[key][element.type];
    if (!field) continue;
    const value = read(element, field);
    if (!found) found = { value };
    else if (found.value !== value) return MIXED;
  }
  return found ? found.value : undefined;
}

export interface StylePatch {
  ids: string[];
  patch: Record<string, unknown>;
}

/** One patch per stored field name, for the elements the control applies to. */
export function stylePatches(elements: readonly CanvasElement[], key: StyleKey, value: unknown): StylePatch[] {
  const byField = new Map<string, string[]>();
  for (const element of elements) {
    const field = FIELDS[key][element.type];
    if (field) byField.set(field, [...(byField.get(field) ?? []), element.id]);
  }
  // A text is bold or has no mark: false removes the field.
  const stored = key === 'bold' ? (value === true ? true : undefined) : value;
  return [...byField].map(([field, ids]) => ({ ids, patch: { [field]: stored } }));
}
