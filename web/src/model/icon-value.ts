// Icons as pages, callouts and templates store them: one emoji, a name of the icon set ("lucide:" + name, with an
// optional ":" + colour, a palette name or "#" and six hex digits), or an uploaded picture as a blob reference.

import { isBlobRef } from './blob-ref';

export type IconValue =
  | { kind: 'emoji'; text: string }
  | { kind: 'lucide'; name: string; color?: string }
  | { kind: 'blob'; src: string };

const LUCIDE = /^lucide:([a-z0-9]+(?:-[a-z0-9]+)*)(?::([a-z]+|#[0-9a-f]{6}))?$/;
// Other short texts (a letter, a symbol) are kept and drawn as text; longer ones are not icons.
const MAX_TEXT_ICON = 16;

/** How a stored icon is drawn; null for none or a value that is no icon. */
export function readIcon(value: unknown): IconValue | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  if (trimmed === '') return null;
  if (isBlobRef(trimmed)) return { kind: 'blob', src: trimmed };
  const lucide = LUCIDE.exec(trimmed);
  if (lucide) return lucide[2] ? { kind: 'lucide', name: lucide[1], color: lucide[2] } : { kind: 'lucide', name: lucide[1] };
  if (trimmed.includes(':') || Array.from(trimmed).length > MAX_TEXT_ICON) return null;
  return { kind: 'emoji', text: trimmed };
}

export const lucideIcon = (name: string): string => 'lucide:' + name;

/** A colour of one's own, as an icon stores it: "#" and six lower-case hex digits. */
export const isCustomColor = (color: string): boolean => /^#[0-9a-f]{6}$/.test(color);
