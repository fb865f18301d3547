// The palette shared by blocks, marks, canvas elements and database options.

export const COLOR_NAMES = [
  'default',
  'gray',
  'brown',
  'orange',
  'yellow',
  'green',
  'blue',
  'purple',
  'pink',
  'red',
] as const;

export type ColorName = (typeof COLOR_NAMES)[number];

const COLOR_SET: ReadonlySet<string> = new Set(COLOR_NAMES);

export function isColorName(value: unknown): value is ColorName {
  return typeof value === 'string' && COLOR_SET.has(value);
}

/** A stored colour, or null: any value outside the palette counts as no colour. */
export function colorOrNull(value: unknown): ColorName | null {
  return isColorName(value) ? value : null;
}
