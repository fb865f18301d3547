// Reading values out of AFFiNE's documents, which hold them as yjs types or plain JSON alike, and the per-page
// tally of what an import simplified or left out.
import * as Y from 'yjs';
import type { ImportWarning, WarningCode } from './plan';

export function text(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (value instanceof Y.Text) return value.toString();
  return undefined;
}

export function field(record: unknown, key: string): unknown {
  if (record instanceof Y.Map) return record.get(key);
  if (record && typeof record === 'object') return (record as Record<string, unknown>)[key];
  return undefined;
}

export function list(value: unknown): unknown[] {
  if (value instanceof Y.Array) return value.toArray();
  return Array.isArray(value) ? value : [];
}

/** The entries of a yjs map or a plain object. */
export function entries(value: unknown): [string, unknown][] {
  if (value instanceof Y.Map) return [...value.entries()];
  if (value && typeof value === 'object' && !Array.isArray(value) && !(value instanceof Y.AbstractType)) return Object.entries(value);
  return [];
}

export interface Counts {
  add(code: WarningCode, what: string, n?: number): void;
  flush(title: string, path: string, warn: (warning: ImportWarning) => void): void;
}

/** Counts by what was done, reported once per page: "{title}": {what} ({n}). */
export function counts(): Counts {
  const seen = new Map<string, { code: WarningCode; n: number }>();
  return {
    add(code, what, n = 1) {
      const known = seen.get(what);
      if (known) known.n += n;
      else seen.set(what, { code, n });
    },
    flush(title, path, warn) {
      for (const [what, { code, n }] of seen) warn({ path, code, message: `"${title}": ${what} (${n})` });
    },
  };
}
