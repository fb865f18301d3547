// @vitest-environment happy-dom
// Other people on the board: two boards on copies of one page, their presences linked in memory. One person points
// and selects, the other sees the pointer and the outline with the name, and both go when the first one leaves.
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type * as Y from 'yjs';
import { addCanvasElements } from '../canvas/edits';
import { linkedPeople, lookup, type LinkedPerson } from '../editor/core/testing/linked-presence';
import { reactRootPerTest } from '../testing/react-root';
import { CanvasBoard } from './canvas-board';
import { canvasPeers, POINTER_FIELD, SELECTED_FIELD } from './canvas-presence';

const root = reactRootPerTest();
const NAMES = { ann: 'Ann Lee', bob: 'Bob' };
let cleanup: (() => void) | null = null;

afterEach(() => {
  cleanup?.();
  cleanup = null;
});

function twoBoards() {
  const linked = linkedPeople(['ann', 'bob'], NAMES, (doc: Y.Doc) =>
    addCanvasElements(doc, [{ type: 'shape', id: 's1', x: 100, y: 50, w: 80, h: 40 }], 'ann'),
  );
  cleanup = linked.destroy;
  const [ann, bob] = linked.people;
  const show = (people: LinkedPerson[]) =>
    root.render(
      <>
        {people.map((person) => (
          <div key={person.view.userId} data-board-of={person.view.userId}>
            <CanvasBoard doc={person.doc} pageKey="w:p" cameraKey={null} pageTitle="Trip" userId={person.view.userId} readOnly={false} presence={person.view} />
          </div>
        ))}
      </>,
    );
  show([ann, bob]);
  act(() => {
    linked.join(ann);
    linked.join(bob);
  });
  const deliver = () => act(() => linked.deliver());
  deliver();
  return { ann, bob, show, deliver };
}

const boardOf = (userId: string) => root.container.querySelector<HTMLElement>(`[data-board-of="${userId}"]`)!;
const surfaceOf = (userId: string) => boardOf(userId).querySelector<HTMLElement>('[role="application"]')!;

/** Where a point of the screen is on a board, from the camera its layer is drawn with. */
function worldAt(userId: string, clientX: number, clientY: number) {
  const layer = boardOf(userId).querySelector<HTMLElement>('[data-canvas-layer]')!;
  const [, x, y, zoom] = /translate\((-?[\d.]+)px, (-?[\d.]+)px\) scale\(([\d.]+)\)/.exec(layer.style.transform)!.map(Number);
  return { x: Math.round((clientX - x) / zoom), y: Math.round((clientY - y) / zoom) };
}

function seen(userId: string) {
  const board = boardOf(userId);
  return {
    pointers: [...board.querySelectorAll<HTMLElement>('[data-peer-pointer]')].map((node) => ({
      userId: node.dataset.peerPointer,
      name: node.textContent,
      at: { x: parseFloat(node.style.left), y: parseFloat(node.style.top) },
    })),
    selections: [...board.querySelectorAll<HTMLElement>('[data-peer-selection]')].map((node) => ({
      userId: node.dataset.peer,
      id: node.dataset.peerSelection,
      name: node.textContent,
      color: node.style.outlineColor || node.style.outline.split(' ').slice(2).join(' '),
    })),
  };
}

function pointAt(userId: string, clientX: number, clientY: number) {
  act(() => {
    surfaceOf(userId).dispatchEvent(new PointerEvent('pointermove', { clientX, clientY, bubbles: true }));
  });
}

describe("other people's pointers and selections on the board", () => {
  it('show where the other person points and what they select, with their name, and go when they leave', () => {
    const { ann, deliver } = twoBoards();
    pointAt('ann', 300, 200);
    deliver();
    expect(seen('bob').pointers).toEqual([{ userId: 'ann', name: 'Ann Lee', at: worldAt('ann', 300, 200) }]);
    expect(seen('ann').pointers).toEqual([]);

    act(() => {
      surfaceOf('ann').dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', code: 'Tab', bubbles: true, cancelable: true }));
    });
    deliver();
    const selected = seen('bob').selections;
    expect(selected.map(({ userId, name }) => ({ userId, name }))).toEqual([{ userId: 'ann', name: 'Ann Lee' }]);
    expect(selected[0].color).not.toBe('');
    expect(seen('ann').selections).toEqual([]);
    // Positions and element ids only: an encrypted page sends its states unsealed.
    expect(ann.awareness.getLocalState()).toEqual({ user: { userId: 'ann' }, [POINTER_FIELD]: worldAt('ann', 300, 200), [SELECTED_FIELD]: [selected[0].id] });

    // The pointer leaving the board takes it off the other board; the selection stays.
    act(() => {
      surfaceOf('ann').dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: document.body }));
    });
    deliver();
    expect(seen('bob').pointers).toEqual([]);
    expect(seen('bob').selections).toHaveLength(1);

    act(() => ann.presence.leave());
    expect(seen('bob')).toEqual({ pointers: [], selections: [] });
  });

  it("take the person's pointer and selection off when their board closes", () => {
    const { ann, bob, show, deliver } = twoBoards();
    pointAt('ann', 300, 200);
    act(() => {
      surfaceOf('ann').dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', code: 'Tab', bubbles: true, cancelable: true }));
    });
    deliver();
    expect(seen('bob').pointers).toHaveLength(1);
    show([bob]);
    deliver();
    expect(seen('bob')).toEqual({ pointers: [], selections: [] });
    expect(ann.awareness.getLocalState()).toEqual({ user: { userId: 'ann' }, [POINTER_FIELD]: null, [SELECTED_FIELD]: null });
  });

  it('take a name that arrives after them', () => {
    const { bob, deliver } = twoBoards();
    act(() => bob.view.people.set(lookup({})));
    pointAt('ann', 300, 200);
    deliver();
    expect(seen('bob').pointers.map((pointer) => pointer.name)).toEqual(['Someone']);
    act(() => bob.view.people.set(lookup(NAMES)));
    expect(seen('bob').pointers.map((pointer) => pointer.name)).toEqual(['Ann Lee']);
  });
});

describe('reading the pointers and selections of a state', () => {
  const cases: [string, Record<string, unknown>, { pointer: unknown; selected: string[] } | null][] = [
    ['a pointer and a selection', { pointer: { x: 3, y: -4 }, selected: ['a', 'b'] }, { pointer: { x: 3, y: -4 }, selected: ['a', 'b'] }],
    ['a selection without a pointer', { pointer: null, selected: ['a'] }, { pointer: null, selected: ['a'] }],
    ['neither', { pointer: null, selected: [] }, null],
    ['a pointer that is not a point', { pointer: { x: 'left', y: Infinity }, selected: ['a'] }, { pointer: null, selected: ['a'] }],
    ['a selection that is not a list of ids', { pointer: { x: 1, y: 2 }, selected: 'a' }, { pointer: { x: 1, y: 2 }, selected: [] }],
    ['ids among other values', { selected: ['a', 7, null, { id: 'b' }] }, { pointer: null, selected: ['a'] }],
  ];
  it.each(cases)('takes %s', (_name, fields, expected) => {
    const { people, join, deliver, destroy } = linkedPeople(['ann', 'bob'], NAMES);
    join(people[0]);
    for (const [field, value] of Object.entries(fields)) people[0].awareness.setLocalStateField(field, value);
    deliver();
    const peers = canvasPeers(people[1].awareness, 'bob').map(({ pointer, selected }) => ({ pointer, selected }));
    expect(peers).toEqual(expected ? [expected] : []);
    destroy();
  });
});
