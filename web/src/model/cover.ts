// Covers of pages, templates and database rows: the gallery's backgrounds, and which stored values are covers at
// all. Stored covers come from other devices and imports, so a value is checked before it is ever drawn: a blob
// cover must be a blob reference and a link cover an https address with a host; both are drawn as images.

import { isBlobRef } from './blob-ref';

export type CoverKind = 'gallery' | 'blob' | 'url';

export interface GalleryCover {
  id: string;
  label: string;
  background: string;
}

export const GALLERY_COVERS: readonly GalleryCover[] = [
  { id: 'solid-orange', label: 'Orange', background: '#ffd19a' },
  { id: 'solid-yellow', label: 'Yellow', background: '#fbe577' },
  { id: 'solid-green', label: 'Green', background: '#c9e8ca' },
  { id: 'solid-blue', label: 'Blue', background: '#c2e5ff' },
  { id: 'solid-purple', label: 'Purple', background: '#ead5f9' },
  { id: 'solid-pink', label: 'Pink', background: '#f6cee7' },
  { id: 'gradient-dawn', label: 'Dawn', background: 'linear-gradient(120deg, #ffd8a8 0%, #f9b4c8 55%, #c9b6f2 100%)' },
  { id: 'gradient-lagoon', label: 'Lagoon', background: 'linear-gradient(120deg, #a8e6cf 0%, #7fc8e8 55%, #8fa8f0 100%)' },
  { id: 'gradient-dusk', label: 'Dusk', background: 'linear-gradient(135deg, #5b6bd6 0%, #9a62c9 55%, #e87fa6 100%)' },
  { id: 'gradient-meadow', label: 'Meadow', background: 'linear-gradient(120deg, #e4f0a8 0%, #a7dba0 55%, #6fbf9f 100%)' },
  { id: 'gradient-ember', label: 'Ember', background: 'linear-gradient(120deg, #ffe29a 0%, #ffab76 55%, #f0707a 100%)' },
  { id: 'gradient-slate', label: 'Slate', background: 'linear-gradient(135deg, #cfd6e4 0%, #9aa7c4 55%, #6b7a9c 100%)' },
];

export const galleryCover = (id: string): GalleryCover | undefined => GALLERY_COVERS.find((cover) => cover.id === id);

/** An https address with a host. */
export function isHttpsImageAddress(value: string): boolean {
  try {
    const url = new URL(value);
    return url.protocol === 'https:' && url.hostname !== '';
  } catch {
    return false;
  }
}

/** Whether the value may stand for a cover of the kind; gallery ids the gallery does not know draw nothing. */
export function isCoverValue(kind: unknown, value: unknown): kind is CoverKind {
  if (typeof value !== 'string' || value === '') return false;
  if (kind === 'gallery') return true;
  if (kind === 'blob') return isBlobRef(value) && value.startsWith('blob:');
  if (kind === 'url') return isHttpsImageAddress(value);
  return false;
}
