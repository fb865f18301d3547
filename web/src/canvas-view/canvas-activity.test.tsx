// @vitest-environment happy-dom
// The board playing an agent's activity: outlines on touched elements, ghosts of deleted ones, and a message that
// came while the board was still opening.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements } from '../canvas/edits';
import { reactRootPerTest } from '../testing/react-root';
import { ActivityProvider } from '../workspaces/activity/activity-provider';
import { pushLocalActivity, type PlayedStep } from '../workspaces/activity/activity-queue';
import { CanvasBoard } from './canvas-board';
import { CANVAS_ACTIVITY_MS } from './canvas-activity';

const root = reactRootPerTest();
const DOC = 'page:w1:trip';

afterEach(() => vi.useRealTimers());

function boardDoc() {
  const doc = new Y.Doc();
  addCanvasElements(doc, [{ type: 'shape', id: 's1', x: 100, y: 50, w: 80, h: 40 }], 'u1');
  return doc;
}

async function show(withBoard: boolean, doc = boardDoc()) {
  root.render(
    <ActivityProvider docName={DOC}>{withBoard && <CanvasBoard doc={doc} pageKey="w1:trip" cameraKey={null} pageTitle="Trip" userId="u1" readOnly={false} />}</ActivityProvider>,
  );
  await act(async () => {});
}

const push = (steps: PlayedStep[]) => act(async () => pushLocalActivity(DOC, { key: 'chat:u1', label: 'Norvane AI', steps }));
const drawn = () =>
  [...root.container.querySelectorAll<HTMLElement>('[data-agent-activity]')].map((node) => [
    node.getAttribute('data-agent-activity'),
    node.getAttribute('data-activity-id'),
    node.style.left,
    node.style.top,
    node.style.width,
    node.textContent,
  ]);

describe('activity on the board', () => {
  it('outlines touched elements it holds and ghosts deleted boxes, then clears', async () => {
    vi.useFakeTimers();
    await show(true);
    await push([{ k: 'move', ids: ['s1', 'unknown'] }, { k: 'delete', ids: ['gone'], rects: [[10, 20, 30, 40]] }, { k: 'change', blocks: ['b1'] }]);
    expect(drawn()).toEqual([
      ['changed', 's1', '96px', '46px', '88px', 'Norvane AI'],
      ['deleted', null, '6px', '16px', '38px', ''],
    ]);
    await act(async () => vi.advanceTimersByTime(CANVAS_ACTIVITY_MS));
    expect(drawn()).toEqual([]);
  });

  it('outlines an element the board reads only after the message came', async () => {
    const doc = boardDoc();
    await show(true, doc);
    await push([{ k: 'add', ids: ['s2'] }]);
    expect(drawn()).toEqual([]);
    await act(async () => addCanvasElements(doc, [{ type: 'shape', id: 's2', x: 0, y: 0, w: 10, h: 10 }], 'u1'));
    expect(drawn().map((row) => row[1])).toEqual(['s2']);
  });

  it.each([
    { before: 1000, shown: ['s1'] },
    { before: 2000, shown: [] },
  ])('a message $before ms before the board opens: $shown', async ({ before, shown }) => {
    vi.useFakeTimers();
    await show(false);
    await push([{ k: 'style', ids: ['s1'] }]);
    await act(async () => vi.advanceTimersByTime(before));
    await show(true);
    expect(drawn().map((row) => row[1])).toEqual(shown);
  });
});
