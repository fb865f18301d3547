// @vitest-environment happy-dom
// The page editor playing an agent's activity: the blocks named are marked with who acted, for a while.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { reactRootPerTest } from '../testing/react-root';
import { ActivityProvider } from '../workspaces/activity/activity-provider';
import { pushLocalActivity, type PlayedStep } from '../workspaces/activity/activity-queue';
import { HIGHLIGHT_MS } from './core/activity-marks';
import { PageEditor } from './page-editor';
import { writeFragment } from './schema';
import { attrs, doc, p } from './schema/test-notation';

const root = reactRootPerTest();
const DOC = 'page:w1:plan';

afterEach(() => vi.useRealTimers());

async function mount() {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(p('one', attrs({ id: 'b1' })), p('two', attrs({ id: 'b2' })), p('three', attrs({ id: 'b3' }))), 'storage');
  root.render(
    <ActivityProvider docName={DOC}>
      <PageEditor doc={ydoc} pageKey="w1:plan" />
    </ActivityProvider>,
  );
  await act(async () => {});
}

const marked = () => Object.fromEntries([...root.container.querySelectorAll('[data-agent-activity]')].map((node) => [node.getAttribute('data-id'), node.getAttribute('data-agent-activity')]));
const push = (steps: PlayedStep[], label = 'Norvane AI') => act(async () => pushLocalActivity(DOC, { key: 'chat:u1', label, steps }));

describe('activity in the page editor', () => {
  it.each<{ name: string; steps: PlayedStep[]; want: Record<string, string> }>([
    { name: 'inserted and changed blocks', steps: [{ k: 'insert', blocks: ['b1'] }, { k: 'change', blocks: ['b3'] }], want: { b1: 'Norvane AI', b3: 'Norvane AI' } },
    { name: 'the block a removal followed', steps: [{ k: 'remove', blocks: ['gone'], after: 'b2' }], want: { b2: 'Norvane AI' } },
    { name: 'canvas steps and unknown blocks mark nothing', steps: [{ k: 'add', ids: ['b1'] }, { k: 'change', blocks: ['missing'] }], want: {} },
  ])('$name', async ({ steps, want }) => {
    await mount();
    await push(steps);
    expect(marked()).toEqual(want);
  });

  it('a mark goes after a while, counted again from a later message naming the block', async () => {
    vi.useFakeTimers();
    await mount();
    await push([{ k: 'change', blocks: ['b1', 'b2'] }]);
    await act(async () => vi.advanceTimersByTime(HIGHLIGHT_MS - 500));
    await push([{ k: 'change', blocks: ['b2'] }], 'Ana');
    await act(async () => vi.advanceTimersByTime(500));
    expect(marked()).toEqual({ b2: 'Ana' });
    await act(async () => vi.advanceTimersByTime(HIGHLIGHT_MS));
    expect(marked()).toEqual({});
  });
});
