// What a new element holds when its maker leaves a field out, and the width limits kept on every write.
import { noteFragmentName, PAGE_FRAGMENT } from '../model/fragment';
import type { CanvasElementType } from './element';
import { PAGE_NOTE_ID } from './names';

export const AUDIO_HEIGHT = 72;
export const MIN_TEXT_WIDTH = 24;
const NOTE_WIDTH = { min: 240, max: 1600 };
const AUDIO_WIDTH = { min: 240, max: 960 };
// Videos open no larger than this on either side, so a 4K clip does not cover the board.
const VIDEO_FIT = 640;

/** The width an element of this type may hold. */
export function clampWidth(type: string, w: number): number {
  switch (type) {
    case 'note':
      return Math.min(NOTE_WIDTH.max, Math.max(NOTE_WIDTH.min, w));
    case 'text':
      return Math.max(MIN_TEXT_WIDTH, w);
    case 'audio':
      return Math.min(AUDIO_WIDTH.max, Math.max(AUDIO_WIDTH.min, w));
    case 'connector':
      // A connector's box is the bounds of its path, which may be a vertical line.
      return Math.max(0, w);
    default:
      return Math.max(1, w);
  }
}

export function videoSize(naturalW: number, naturalH: number): { w: number; h: number } {
  const scale = Math.min(1, VIDEO_FIT / naturalW, VIDEO_FIT / naturalH);
  return { w: Math.max(1, Math.round(naturalW * scale)), h: Math.max(1, Math.round(naturalH * scale)) };
}

export function noteField(id: string): string {
  return id === PAGE_NOTE_ID ? PAGE_FRAGMENT : noteFragmentName(id);
}

type Fields = Record<string, unknown>;

const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/** Defaults per type; `input` is what the maker gave, for the defaults that follow from it. */
const DEFAULTS: Record<CanvasElementType, (id: string, input: Fields) => Fields> = {
  note: (id) => ({ w: 360, h: 120, color: 'default', field: noteField(id) }),
  text: () => ({ w: 200, h: 28, text: '', size: 'm', color: 'default', align: 'left' }),
  shape: () => ({
    w: 160,
    h: 100,
    shape: 'rect',
    fill: 'default',
    stroke: 'default',
    strokeWidth: 2,
    strokeStyle: 'solid',
    label: '',
    labelSize: 'm',
  }),
  frame: () => ({ w: 480, h: 320, title: 'Frame', color: 'default' }),
  image: (_id, input) => ({ w: num(input.naturalW, 1), h: num(input.naturalH, 1), alt: '' }),
  video: (_id, input) => videoSize(num(input.naturalW, 1), num(input.naturalH, 1)),
  audio: () => ({ w: 360, h: AUDIO_HEIGHT }),
  // A stroke has no default size in the palette; 4 is the pen's middle width.
  pen: () => ({ color: 'default', size: 4 }),
  connector: () => ({
    x: 0,
    y: 0,
    w: 0,
    h: 0,
    mode: 'straight',
    startArrow: 'none',
    endArrow: 'arrow',
    stroke: 'default',
    strokeWidth: 2,
    strokeStyle: 'solid',
    label: '',
    labelSize: 's',
    labelPos: 0.5,
  }),
};

/**
 * A new element's fields: the defaults of its type under what the maker gave (fields given as undefined count as
 * not given), with the width clamped and an audio clip's fixed height.
 */
export function withDefaults(type: CanvasElementType, id: string, input: Fields): Fields {
  const given: Fields = {};
  for (const [key, value] of Object.entries(input)) if (value !== undefined) given[key] = value;
  const fields: Fields = { x: 0, y: 0, ...DEFAULTS[type](id, given), ...given, type };
  if (type === 'note') fields.field = noteField(id);
  if (typeof fields.w === 'number') fields.w = clampWidth(type, fields.w);
  if (type === 'audio') fields.h = AUDIO_HEIGHT;
  return fields;
}
