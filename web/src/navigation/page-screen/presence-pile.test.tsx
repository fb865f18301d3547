// @vitest-environment happy-dom
// The people on a page: everyone but the person, once each, at most three faces and "+n" naming the rest; the
// page's presence is joined while the screen is open, also when it appears only after the screen opened.
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { observable } from '../../documents/observable';
import type { PresenceState } from '../../sync/presence';
import type { SyncConnection } from '../../sync/sync-connection';
import { reactRootPerTest } from '../../testing/react-root';
import { facesOf, initialsOf, otherPeople, usePresentPeople } from './presence-pile';

const root = reactRootPerTest();
const state = (clientId: number, userId: string): PresenceState => ({ clientId, userId });

describe('the faces', () => {
  it('are the distinct other people, never the person themself', () => {
    expect(otherPeople([state(1, 'me'), state(2, 'ann'), state(3, 'bob'), state(4, 'ann')], 'me')).toEqual(['ann', 'bob']);
  });

  it('show three people and "+n" naming the others, with "Someone" for a name the member list lacks', () => {
    const names = new Map([
      ['ann', 'Ann Lee'],
      ['bob', 'bob'],
      ['cy', ''],
      ['dee', 'Dee Dee Ray'],
    ]);
    const { shown, more } = facesOf(['ann', 'bob', 'cy', 'dee', 'eve'], names);
    expect(shown.map((face) => [face.name, face.initials])).toEqual([
      ['Ann Lee', 'AL'],
      ['bob', 'B'],
      ['Someone', 'S'],
    ]);
    expect(more).toEqual(['Dee Dee Ray', 'Someone']);
    expect(facesOf(['ann', 'bob', 'cy'], names).more).toEqual([]);
  });

  it.each([
    ['Ann Lee', 'AL'],
    ['  émile   zola  ', 'ÉZ'],
    ['😀 Smile', '😀S'],
    ['x', 'X'],
  ])('the initials of %j are %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});

describe("following the page's presence", () => {
  function fakeSync() {
    const states = observable<PresenceState[]>([]);
    const presence = { awareness: { doc: 'p1' } as never, join: vi.fn(), leave: vi.fn(), states };
    let attached = false;
    const listeners = new Set<() => void>();
    const sync = {
      presence: (name: string) => (attached && name === 'ws:w:page:p1' ? presence : null),
      onProvidersChange(listener: () => void) {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    } as unknown as SyncConnection;
    const attach = () => {
      attached = true;
      listeners.forEach((listener) => listener());
    };
    return { sync, presence, states, attach };
  }

  it('joins once the presence exists, lists the others as they come and go, and leaves on closing', async () => {
    const { sync, presence, states, attach } = fakeSync();
    let seen: string[] = [];
    let handed: ReturnType<typeof usePresentPeople>['awareness'] | null = null;
    function Probe() {
      ({ people: seen, awareness: handed } = usePresentPeople(sync, 'ws:w:page:p1', 'me'));
      return null;
    }
    root.render(<Probe />);
    expect(seen).toEqual([]);
    expect(presence.join).not.toHaveBeenCalled();
    expect(handed!.get()).toBeNull();
    // The awareness is handed on only once joined, so the editor and the canvas write into a state naming the user.
    const joinedWhenHanded: boolean[] = [];
    handed!.subscribe(() => joinedWhenHanded.push(presence.join.mock.calls.length > 0));
    await act(async () => attach());
    expect(presence.join).toHaveBeenCalledWith({ userId: 'me' });
    expect(handed!.get()).toBe(presence.awareness);
    expect(joinedWhenHanded).toEqual([true]);
    await act(async () => states.set([state(1, 'ann'), state(2, 'me')]));
    expect(seen).toEqual(['ann']);
    await act(async () => states.set([]));
    expect(seen).toEqual([]);
    root.render(null);
    expect(presence.leave).toHaveBeenCalledTimes(1);
    expect(handed!.get()).toBeNull();
  });
});
