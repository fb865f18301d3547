// Random edits against a rebuild: after every step, each connector's stored box must equal the bounds of the path
// drawn from the whole canvas.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { seededRandom } from '../../testing/random';
import type { ConnectorElement } from '../element';
import { CanvasScene, connectorBounds } from '../geometry/scene';
import { listCanvasElements } from '../surface';
import { addCanvasElements } from './add';
import { alignCanvasElements } from './arrange';
import { deleteCanvasElements } from './delete';
import { duplicateCanvasElements } from './duplicate';
import { moveCanvasElements, resizeCanvasElement } from './move';
import { setCanvasText, updateCanvasElement } from './update';

const SIDES = [undefined, 'top', 'right', 'bottom', 'left'];
const MODES = ['straight', 'elbow', 'curve'];

function staleBoxes(doc: Y.Doc): string[] {
  const scene = new CanvasScene(listCanvasElements(doc));
  const stale: string[] = [];
  for (const element of scene.inDrawOrder()) {
    if (element.type !== 'connector') continue;
    const bounds = connectorBounds(element, scene.pathOf(element.id)!);
    const off = (['x', 'y', 'w', 'h'] as const).some((key) => Math.abs(bounds[key] - element[key]) > 0.011);
    if (off) stale.push(element.id);
  }
  return stale;
}

describe('connector boxes under random edits', () => {
  it.each([1, 2, 3, 4])('match their paths after every step (seed %i)', (seed) => {
    const random = seededRandom(seed);
    const doc = new Y.Doc();
    const coordinate = () => Math.round((random.next() - 0.5) * 1600);
    const pickIds = (filter: (type: string) => boolean, count: number): string[] => {
      const ids = listCanvasElements(doc)
        .filter((e) => filter(e.type))
        .map((e) => e.id);
      return ids.length === 0 ? [] : Array.from({ length: count }, () => random.pick(ids));
    };
    const end = () => {
      const [id] = pickIds((type) => type !== 'connector', 1);
      if (!id || random.next() < 0.15) return { x: coordinate(), y: coordinate() };
      const side = random.pick(SIDES);
      return side ? { id, side } : { id };
    };
    for (let step = 0; step < 120; step++) {
      const roll = random.int(10);
      if (roll <= 1) {
        addCanvasElements(doc, [{ type: random.pick(['shape', 'note', 'frame'] as const), x: coordinate(), y: coordinate() }], 'u');
      } else if (roll === 2) {
        addCanvasElements(doc, [{ type: 'connector', from: end(), to: end(), mode: random.pick(MODES) }], 'u');
      } else if (roll === 3) {
        moveCanvasElements(doc, pickIds(() => true, 2), coordinate() / 4, coordinate() / 4);
      } else if (roll === 4) {
        const [id] = pickIds((type) => type === 'shape' || type === 'frame', 1);
        if (id) resizeCanvasElement(doc, id, { x: coordinate(), y: coordinate(), w: 20 + random.int(400), h: 20 + random.int(300) });
      } else if (roll === 5 && random.next() < 0.5) {
        deleteCanvasElements(doc, pickIds((type) => type !== 'connector', 1));
      } else if (roll === 6) {
        duplicateCanvasElements(doc, pickIds(() => true, 2), 'u');
      } else if (roll === 7) {
        const [id] = pickIds((type) => type === 'connector', 1);
        if (id) updateCanvasElement(doc, id, random.next() < 0.5 ? { mode: random.pick(MODES) } : { from: end() });
      } else if (roll === 8) {
        const [id] = pickIds((type) => type === 'connector', 1);
        if (id) setCanvasText(doc, id, 'label', random.next() < 0.5 ? '' : 'label '.repeat(1 + random.int(4)));
      } else {
        alignCanvasElements(doc, pickIds((type) => type !== 'connector', 3), random.pick(['left', 'top', 'vcenter'] as const));
      }
      const stale = staleBoxes(doc);
      expect(stale, `step ${step}`).toEqual([]);
    }
    expect(listCanvasElements(doc).some((e): e is ConnectorElement => e.type === 'connector')).toBe(true);
  });
});
