// Style words: the few names the agent styles an element with, and the stored fields they become. Colour means
// the stroke on shapes and connectors, size the label size there and the text size on texts.
import { COLOR_NAMES } from '../../editor/schema/colors';
import {
  ALIGNMENTS,
  ARROW_KINDS,
  CONNECTOR_MODES,
  SHAPE_KINDS,
  SIZE_NAMES,
  STROKE_STYLES,
  STROKE_WIDTHS,
  type CanvasElementType,
} from '../element';

export const STYLE_WORDS = ['color', 'fill', 'shape', 'size', 'align', 'bold', 'strokeStyle', 'strokeWidth', 'mode', 'startArrow', 'endArrow'] as const;
export type StyleWord = (typeof STYLE_WORDS)[number];

export const WORDS_OF: Record<CanvasElementType, readonly StyleWord[]> = {
  note: ['color'],
  frame: ['color'],
  text: ['color', 'size', 'align', 'bold'],
  shape: ['color', 'fill', 'shape', 'size', 'strokeStyle', 'strokeWidth'],
  connector: ['color', 'size', 'strokeStyle', 'strokeWidth', 'mode', 'startArrow', 'endArrow'],
  image: [],
  video: [],
  audio: [],
  pen: [],
};

const VALUES: Partial<Record<StyleWord, readonly unknown[]>> = {
  shape: SHAPE_KINDS,
  size: SIZE_NAMES,
  align: ALIGNMENTS,
  strokeStyle: STROKE_STYLES,
  strokeWidth: STROKE_WIDTHS,
  mode: CONNECTOR_MODES,
  startArrow: ARROW_KINDS,
  endArrow: ARROW_KINDS,
};

const COLOURS = COLOR_NAMES.join(', ');

export const isStyleWord = (key: string): key is StyleWord => (STYLE_WORDS as readonly string[]).includes(key);

/** The style words among the op's fields, in the order given. */
export function styleWordsIn(op: Record<string, unknown>): StyleWord[] {
  return Object.keys(op).filter(isStyleWord);
}

/** Why `word: value` cannot style an element of `type`, or null when it can. */
export function styleProblem(type: CanvasElementType, word: StyleWord, value: unknown): string | null {
  const words = WORDS_OF[type];
  if (!words.includes(word)) {
    return `'${word}' is not a style word for a ${type}. ` + (words.length > 0 ? `Valid: ${words.join(', ')}` : `A ${type} has none`);
  }
  if (word === 'color') return (COLOR_NAMES as readonly unknown[]).includes(value) ? null : `'color' must be one of: ${COLOURS}`;
  if (word === 'fill') return value === 'none' || (COLOR_NAMES as readonly unknown[]).includes(value) ? null : `'fill' must be none or one of: ${COLOURS}`;
  if (word === 'bold') return typeof value === 'boolean' ? null : `'bold' must be true or false`;
  const values = VALUES[word]!;
  return values.includes(value) ? null : `'${word}' must be one of: ${values.join(', ')}`;
}

/** The stored fields the (checked) style words set; bold false removes the flag. */
export function stylePatch(type: CanvasElementType, op: Record<string, unknown>): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  for (const word of styleWordsIn(op)) {
    const value = op[word];
    if (word === 'color') patch[type === 'shape' || type === 'connector' ? 'stroke' : 'color'] = value;
    else if (word === 'size') patch[type === 'text' ? 'size' : 'labelSize'] = value;
    else if (word === 'bold') patch.bold = value === true ? true : undefined;
    else patch[word] = value;
  }
  return patch;
}
