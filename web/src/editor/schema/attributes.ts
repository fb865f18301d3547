// Node attributes and their "data-*" HTML form. One table of definitions serves the schema's defaults, its parse
// rules (DOM in the page, hast in the worker) and the clipboard HTML, so the three cannot drift apart.

import { isBlobRef } from '../../model/blob-ref';
import { readIcon } from '../../model/icon-value';
import { isColorName } from './colors';
import { DEFAULT_CALLOUT_ICON, isCalloutIcon } from './emoji';
import { safeImageSource } from './urls';

/** Reads one attribute from its raw HTML text; null means the attribute was absent. */
export type AttrReader = (raw: string | null) => unknown;

export interface AttrDef {
  default: unknown;
  read: AttrReader;
  /** The HTML text for a value, or null to leave the attribute out. Defaults to String(value). */
  write?: (value: unknown) => string | null;
}

export type AttrDefs = Record<string, AttrDef>;

export function text(fallback: string | null = ''): AttrDef {
  return { default: fallback, read: (raw) => raw ?? fallback };
}

export function number(fallback: number | null): AttrDef {
  return { default: fallback, read: (raw) => readNumber(raw, fallback) };
}

export function boolean(fallback: boolean): AttrDef {
  return { default: fallback, read: (raw) => (raw === null ? fallback : raw === 'true') };
}

/** A colour name; values outside the palette read as the fallback. */
export function color(fallback: string | null): AttrDef {
  return { default: fallback, read: (raw) => (isColorName(raw) ? raw : fallback) };
}

/** A colour that is always written, even when it equals the default (mark colours). */
export function markColor(fallback: string): AttrDef {
  return { ...color(fallback), write: (value) => String(value) };
}

/** A callout's icon: one emoji, an icon-set name or a stored picture; the empty text when removed, else the default. */
export function calloutIcon(): AttrDef {
  return { default: DEFAULT_CALLOUT_ICON, read: readCalloutIcon };
}

function readCalloutIcon(raw: string | null): string {
  if (raw === null) return DEFAULT_CALLOUT_ICON;
  const value = raw.trim();
  if (value === '') return '';
  if (isCalloutIcon(value)) return value;
  const icon = readIcon(value);
  return icon && icon.kind !== 'emoji' ? value : DEFAULT_CALLOUT_ICON;
}

export function imageSource(): AttrDef {
  return { default: '', read: (raw) => safeImageSource(raw) };
}

export function blobSource(): AttrDef {
  return { default: '', read: (raw) => (raw !== null && isBlobRef(raw) ? raw : '') };
}

export function attachmentName(): AttrDef {
  return { default: '', read: (raw) => (raw === null ? '' : cleanAttachmentName(raw)) };
}

function readNumber(raw: string | null, fallback: number | null): number | null {
  if (raw === null || raw.trim() === '') return fallback;
  const value = Number(raw);
  return Number.isFinite(value) ? value : fallback;
}

/** "databaseId" → "data-database-id". */
export function dataAttributeName(name: string): string {
  return 'data-' + name.replace(/[A-Z]/g, (letter) => '-' + letter.toLowerCase());
}

export function readAttrs(defs: AttrDefs, get: (htmlName: string) => string | null): Record<string, unknown> {
  const attrs: Record<string, unknown> = {};
  for (const [name, def] of Object.entries(defs)) attrs[name] = def.read(get(dataAttributeName(name)));
  return attrs;
}

/** The "data-*" attributes of a node; values equal to their default or null are left out. */
export function writeAttrs(defs: AttrDefs, attrs: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, def] of Object.entries(defs)) {
    const value = attrs[name];
    if (def.write) {
      const written = def.write(value);
      if (written !== null) out[dataAttributeName(name)] = written;
      continue;
    }
    if (value === null || value === undefined || value === def.default) continue;
    out[dataAttributeName(name)] = String(value);
  }
  return out;
}

export function attrDefaults(defs: AttrDefs): Record<string, { default: unknown }> {
  const specs: Record<string, { default: unknown }> = {};
  for (const [name, def] of Object.entries(defs)) specs[name] = { default: def.default };
  return specs;
}

// Characters that can hide or reorder a file name on screen.
const NAME_CONTROLS = /[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;
const NAME_MAX_CODE_POINTS = 255;

/** A file name from outside, safe to show: no control or direction characters, at most 255 code points. */
export function cleanAttachmentName(name: string): string {
  const trimmed = name.replace(NAME_CONTROLS, '').trim();
  const cut = Array.from(trimmed).slice(0, NAME_MAX_CODE_POINTS).join('').trim();
  return cut === '' ? 'file' : cut;
}
