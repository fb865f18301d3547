import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements } from './edits/add';
import { moveCanvasElements } from './edits/move';
import type { ConnectorElement } from './element';
import { surfaceOf } from './names';
import { getCanvasElement } from './surface';

/** a, b, c and d in a row, a joined to b and b to c. */
function chain() {
  const doc = new Y.Doc();
  const [a, b, c, d] = addCanvasElements(
    doc,
    [0, 300, 600, 900].map((x) => ({ type: 'shape' as const, x, y: 0, w: 100, h: 100 })),
    'u1',
  );
  const [ab, bc] = addCanvasElements(
    doc,
    [
      { type: 'connector', from: { id: a }, to: { id: b } },
      { type: 'connector', from: { id: b }, to: { id: c } },
    ],
    'u1',
  );
  const connector = (id: string) => getCanvasElement(doc, id) as ConnectorElement;
  return { doc, a, b, c, d, ab, bc, connector };
}

describe('re-routing after an element vanished elsewhere', () => {
  it('frees the end of a connector on a moved element where it was drawn', () => {
    const { doc, a, b, ab, connector } = chain();
    // Another device deleted b without freeing anything.
    surfaceOf(doc).delete(b);
    moveCanvasElements(doc, [a], 0, 50);
    expect(connector(ab).to).toEqual({ x: 200, y: 50 });
    expect(connector(ab)).toMatchObject({ x: 100, y: 50, w: 100, h: 50 });
  });

  it('leaves a connector further out as it was, until an edit reaches it', () => {
    const { doc, a, c, d, connector } = chain();
    const [cd] = addCanvasElements(doc, [{ type: 'connector', from: { id: c }, to: { id: d } }], 'u1');
    const before = connector(cd);
    surfaceOf(doc).delete(d);
    // a's move reaches c's connectors through b, but cd is not on anything that changed.
    moveCanvasElements(doc, [a], 0, 50);
    expect(connector(cd)).toEqual(before);
    moveCanvasElements(doc, [c], 0, 10);
    expect(connector(cd).to).toEqual({ x: 800, y: 50 });
  });
});
