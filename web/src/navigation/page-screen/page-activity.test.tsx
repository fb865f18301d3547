// @vitest-environment happy-dom
// Other people's agent activity arriving over the sync connection reaches the page's views, checked first.
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { formatDocName } from '../../model/doc-name';
import type { SyncConnection } from '../../sync/sync-connection';
import { reactRootPerTest } from '../../testing/react-root';
import { useActivityPlayer } from '../../workspaces/activity/activity-provider';
import type { ActivityPlayer, PlayedActivity } from '../../workspaces/activity/activity-queue';
import { SyncContext } from '../../workspaces/workspace-sync';
import { PageActivity } from './page-activity';

const root = reactRootPerTest();

function View({ player }: { player: ActivityPlayer }) {
  useActivityPlayer(player);
  return null;
}

function mount() {
  const listeners = new Map<string, (payload: string) => void>();
  const connection = {
    onDocMessage: (name: string, listener: (payload: string) => void) => {
      listeners.set(name, listener);
      return () => listeners.delete(name);
    },
  } as unknown as SyncConnection;
  const played: PlayedActivity[] = [];
  const player = { play: (message: PlayedActivity) => played.push(message) };
  root.render(
    <SyncContext.Provider value={connection}>
      <PageActivity workspaceId="w1" pageId="plan">
        <View player={player} />
      </PageActivity>
    </SyncContext.Provider>,
  );
  return { listeners, played };
}

const valid = { v: 1, t: 'agent-activity', key: 'chat:u2', label: '  Ana\u0007 AI ', steps: [{ k: 'change', blocks: ['b1'] }] };

describe('activity from other viewers', () => {
  it.each([
    { name: 'a valid message, label cleaned', payload: JSON.stringify(valid), want: [{ ...valid, label: 'Ana AI' }] },
    { name: 'not JSON', payload: 'hello', want: [] },
    { name: 'another kind of message', payload: JSON.stringify({ ...valid, t: 'cursor' }), want: [] },
    { name: 'no readable step', payload: JSON.stringify({ ...valid, steps: [{ k: 'delete', ids: ['a'], rects: [] }] }), want: [] },
  ])('$name', async ({ payload, want }) => {
    const { listeners, played } = mount();
    await act(async () => {});
    const listener = listeners.get(formatDocName({ kind: 'page', workspaceId: 'w1', id: 'plan' }));
    expect(listener).toBeTypeOf('function');
    await act(async () => listener!(payload));
    expect(played).toEqual(want);
  });

  it('stops listening when the page closes', async () => {
    const { listeners } = mount();
    await act(async () => {});
    await act(async () => root.render(null));
    expect(listeners.size).toBe(0);
  });
});
