// The key of a canvas text where a block id would stand: in the search and link index and in block links.
// "canvas:<element id>" for an element's own text, "canvas:<element id>:<block id>" for a block of a canvas note.
// Block ids never start with "canvas:", so one column holds both. Stored text: the spelling never changes.

const CANVAS_HIT_PREFIX = 'canvas:';

export function canvasHitKey(elementId: string, blockId?: string | null): string {
  return blockId ? `${CANVAS_HIT_PREFIX}${elementId}:${blockId}` : CANVAS_HIT_PREFIX + elementId;
}

/** True when a hit's block id names a canvas text, which opens the page as a canvas. */
export function isCanvasHitKey(blockId: string): boolean {
  return blockId.startsWith(CANVAS_HIT_PREFIX);
}
