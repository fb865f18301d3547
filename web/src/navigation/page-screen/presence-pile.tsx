// Who else has the page open: the page document's presence, joined with the person's own user id while the screen
// is open. Names come from the workspace's member list, asked for only while somebody else is here (and again when
// somebody turns up that the list does not know yet). The same names and colours are handed to the editor's carets
// and the canvas's pointers.
import { useEffect, useMemo, useState } from 'react';
import type { Awareness } from 'y-protocols/awareness';
import { observable, type Observable } from '../../documents/observable';
import type { DocPresence, PresencePerson } from '../../editor/core/doc-presence';
import type { PresenceState } from '../../sync/presence';
import type { SyncConnection } from '../../sync/sync-connection';
import { useMembers } from '../../workspaces/members/member-queries';

export const MAX_FACES = 3;
export const SOMEONE = 'Someone';

export interface Face {
  userId: string;
  name: string;
  initials: string;
  /** An index into the avatar colours, the same for a user everywhere. */
  color: number;
}

const COLORS = ['#f43f5e', '#f97316', '#d97706', '#059669', '#0d9488', '#0284c7', '#6366f1', '#c026d3'];

export function colorIndex(userId: string): number {
  let hash = 0;
  for (const char of userId) hash = (hash * 31 + (char.codePointAt(0) ?? 0)) >>> 0;
  return hash % COLORS.length;
}

/** The colour a user is shown in: their avatar, caret and pointer. */
export function personColor(userId: string): string {
  return COLORS[colorIndex(userId)];
}

/** The first letters of the first two words (one letter for one word), upper-cased. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((word) => [...word][0])
    .join('')
    .toLocaleUpperCase();
}

/** The other people: distinct user ids other than the person's own, in the order they appear. */
export function otherPeople(states: readonly PresenceState[], ownUserId: string | null): string[] {
  const seen = new Set<string>();
  for (const state of states) if (state.userId !== ownUserId) seen.add(state.userId);
  return [...seen];
}

/** A member's name, or "Someone" for a user the member list does not name. */
function nameOf(userId: string, names: ReadonlyMap<string, string>): string {
  return names.get(userId)?.trim() || SOMEONE;
}

export function facesOf(userIds: readonly string[], names: ReadonlyMap<string, string>): { shown: Face[]; more: string[] } {
  const faces = userIds.map((userId) => {
    const name = nameOf(userId, names);
    return { userId, name, initials: initialsOf(name), color: colorIndex(userId) };
  });
  return { shown: faces.slice(0, MAX_FACES), more: faces.slice(MAX_FACES).map((face) => face.name) };
}

/**
 * The user ids of the other people on the document, and its awareness once joined; joins it as `userId` while
 * mounted.
 */
export function usePresentPeople(sync: SyncConnection | null, docName: string, userId: string | null): { people: string[]; awareness: Observable<Awareness | null> } {
  const [states, setStates] = useState<readonly PresenceState[]>([]);
  const [awareness] = useState(() => observable<Awareness | null>(null));
  useEffect(() => {
    if (!sync || !userId) return;
    let joined: ReturnType<SyncConnection['presence']> = null;
    let unwatch = () => {};
    // The document's presence exists once its provider is attached, which may come after the screen opened.
    const follow = () => {
      const presence = sync.presence(docName);
      if (presence === joined) return;
      unwatch();
      joined?.leave();
      joined = presence;
      if (!presence) {
        awareness.set(null);
        setStates([]);
        unwatch = () => {};
        return;
      }
      presence.join({ userId });
      // Handed on after joining, so that what the editor and the canvas write goes into a state naming the user.
      awareness.set(presence.awareness);
      setStates(presence.states.get());
      unwatch = presence.states.subscribe((next) => setStates(next));
    };
    follow();
    const stop = sync.onProvidersChange(follow);
    return () => {
      stop();
      unwatch();
      joined?.leave();
      awareness.set(null);
    };
  }, [sync, docName, userId, awareness]);
  return { people: otherPeople(states, userId), awareness };
}

/** The names of the people from the workspace's member list, asked for only while somebody is there. */
export function useMemberNames(workspaceId: string, people: string[]): ReadonlyMap<string, string> {
  const members = useMembers(workspaceId, people.length > 0);
  const names = new Map((members.data ?? []).map((member) => [member.userId, member.name || member.email]));
  const unknown = people.some((id) => !names.has(id));
  const { refetch } = members;
  const hasData = members.data !== undefined;
  const peopleKey = people.join('\n');
  useEffect(() => {
    // Only a newcomer asks again; a list that still lacks them is not asked for in a loop.
    if (unknown && hasData) void refetch();
  }, [unknown, hasData, peopleKey, refetch]);
  return names;
}

/** What the editor and the canvas draw other people with; null without a signed-in person. */
export function useDocPresence(awareness: Observable<Awareness | null>, userId: string | null, names: ReadonlyMap<string, string>): DocPresence | null {
  const namesKey = JSON.stringify([...names]);
  const lookup = useMemo(() => {
    const known = new Map(JSON.parse(namesKey) as [string, string][]);
    return (id: string): PresencePerson => ({ name: nameOf(id, known), color: personColor(id) });
  }, [namesKey]);
  const [people] = useState(() => observable(lookup));
  useEffect(() => people.set(lookup), [people, lookup]);
  return useMemo(() => (userId ? { awareness, userId, people } : null), [awareness, userId, people]);
}

export function PresencePile({ people, names }: { people: string[]; names: ReadonlyMap<string, string> }) {
  if (people.length === 0) return null;
  const { shown, more } = facesOf(people, names);
  return (
    <div role="group" aria-label="People on this page" className="flex shrink-0 items-center -space-x-1.5">
      {shown.map((face) => (
        <span
          key={face.userId}
          title={face.name}
          aria-label={face.name}
          style={{ backgroundColor: COLORS[face.color] }}
          className="flex h-6 w-6 items-center justify-center rounded-full text-[10px] font-semibold text-white ring-2 ring-white dark:ring-neutral-900"
        >
          {face.initials}
        </span>
      ))}
      {more.length > 0 && (
        <span
          title={more.join(', ')}
          aria-label={more.join(', ')}
          className="flex h-6 min-w-6 items-center justify-center rounded-full bg-neutral-300 px-1 text-[10px] font-semibold ring-2 ring-white dark:bg-neutral-700 dark:ring-neutral-900"
        >
          +{more.length}
        </span>
      )}
    </div>
  );
}
