// Focusing an element named in the address: "#canvas:" + element id, optionally ":" + a block id of a note.
import type { Box } from '../canvas/geometry/box';

export const FOCUS_PADDING = 96;
export const FOCUS_MAX_ZOOM = 1.5;
export const FOCUS_GIVE_UP_MS = 6000;
export const BLOCK_WAIT_MS = 2000;
export const FLASH_MS = 1500;

export interface CanvasFocusKey {
  elementId: string;
  blockId?: string;
}

/** The canvas key a hash holds (with or without its "#"), or null. */
export function parseCanvasHash(hash: string): CanvasFocusKey | null {
  const match = /^#?canvas:([^:]+)(?::(.+))?$/.exec(hash);
  if (!match) return null;
  const elementId = decodeURIComponent(match[1]);
  return match[2] ? { elementId, blockId: decodeURIComponent(match[2]) } : { elementId };
}

/** Flashes a node: the selection colour fading to transparent, rounded corners. */
export function flashNode(node: HTMLElement): void {
  node.animate?.([{ backgroundColor: 'rgb(59 130 246 / 0.35)', borderRadius: '8px' }, { backgroundColor: 'transparent', borderRadius: '8px' }], {
    duration: FLASH_MS,
    easing: 'ease-out',
  });
}

/** Flashes a world box inside the camera's layer with a short-lived overlay. */
export function flashBox(layer: HTMLElement, box: Box): void {
  const overlay = document.createElement('div');
  overlay.setAttribute('data-flash', '');
  Object.assign(overlay.style, { position: 'absolute', left: `${box.x}px`, top: `${box.y}px`, width: `${box.w}px`, height: `${box.h}px`, pointerEvents: 'none', borderRadius: '8px' });
  layer.appendChild(overlay);
  flashNode(overlay);
  setTimeout(() => overlay.remove(), FLASH_MS);
}
