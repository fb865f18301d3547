// A page's canvas elements as React state, read again after every change of its surface.
import { useEffect, useState } from 'react';
import type * as Y from 'yjs';
import type { CanvasElement } from '../canvas/element';
import { surfaceOf } from '../canvas/names';
import { listCanvasElements } from '../canvas/surface';

export function useCanvasElements(doc: Y.Doc): CanvasElement[] {
  const [elements, setElements] = useState(() => listCanvasElements(doc));
  useEffect(() => {
    const surface = surfaceOf(doc);
    const update = () => setElements(listCanvasElements(doc));
    update();
    surface.observeDeep(update);
    return () => surface.unobserveDeep(update);
  }, [doc]);
  return elements;
}
