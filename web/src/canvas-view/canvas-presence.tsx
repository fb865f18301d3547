// Other people on the board: where their pointer is (in board units) and which elements they have selected, from
// the page document's awareness, drawn over the board in each person's colour. This board writes its own pointer
// and selection into the same state, beside the presence's `user`; the presence sends it at most as often as the
// awareness allows. Only positions and element ids travel, so an encrypted page sends nothing readable.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Awareness } from 'y-protocols/awareness';
import type { Box, Point } from '../canvas/geometry/box';
import { otherStates, watchOthers, type DocPresence, type PresencePerson } from '../editor/core/doc-presence';

export const POINTER_FIELD = 'pointer';
export const SELECTED_FIELD = 'selected';

export interface CanvasPeer {
  clientId: number;
  userId: string;
  pointer: Point | null;
  selected: string[];
}

const isPoint = (value: unknown): value is Point =>
  typeof value === 'object' && value !== null && Number.isFinite((value as Point).x) && Number.isFinite((value as Point).y);

/** Other people's pointers and selections; a state that holds neither is left out, as are malformed fields. */
export function canvasPeers(awareness: Awareness, ownUserId: string): CanvasPeer[] {
  const peers: CanvasPeer[] = [];
  for (const { clientId, userId, state } of otherStates(awareness, ownUserId)) {
    const pointer = isPoint(state[POINTER_FIELD]) ? (state[POINTER_FIELD] as Point) : null;
    const raw = state[SELECTED_FIELD];
    const selected = Array.isArray(raw) ? raw.filter((id): id is string => typeof id === 'string') : [];
    if (pointer || selected.length > 0) peers.push({ clientId, userId, pointer: pointer && { x: pointer.x, y: pointer.y }, selected });
  }
  return peers;
}

export interface CanvasPresence {
  peers: CanvasPeer[];
  look: (userId: string) => PresencePerson;
  /** The person's pointer on the board, or null when it left the board. */
  pointerAt(point: Point | null): void;
}

const NOBODY = (): PresencePerson => ({ name: '', color: '#000000' });

/** Follows other people on the board and publishes this board's pointer and selection while mounted. */
export function useCanvasPresence(presence: DocPresence | undefined, selection: readonly string[]): CanvasPresence {
  const [peers, setPeers] = useState<CanvasPeer[]>([]);
  const [look, setLook] = useState<(userId: string) => PresencePerson>(() => presence?.people.get() ?? NOBODY);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  useEffect(() => {
    if (!presence) return;
    setLook(() => presence.people.get());
    const stopNames = presence.people.subscribe((next) => setLook(() => next));
    let followed: Awareness | null = null;
    const stopWatching = watchOthers(presence, (awareness) => {
      setPeers(awareness ? canvasPeers(awareness, presence.userId) : []);
      if (awareness !== followed) {
        // A newly followed awareness has not heard this board's selection yet.
        followed = awareness;
        awareness?.setLocalStateField(SELECTED_FIELD, [...selectionRef.current]);
      }
    });
    return () => {
      stopNames();
      stopWatching();
      const awareness = presence.awareness.get();
      awareness?.setLocalStateField(POINTER_FIELD, null);
      awareness?.setLocalStateField(SELECTED_FIELD, null);
      setPeers([]);
    };
  }, [presence]);

  const selectionKey = selection.join('\n');
  useEffect(() => {
    presence?.awareness.get()?.setLocalStateField(SELECTED_FIELD, [...selectionRef.current]);
  }, [presence, selectionKey]);

  const pointerAt = useCallback(
    (point: Point | null) => {
      // Whole board units are precise enough to point with, and keep the state small.
      presence?.awareness.get()?.setLocalStateField(POINTER_FIELD, point && { x: Math.round(point.x), y: Math.round(point.y) });
    },
    [presence],
  );

  return { peers, look, pointerAt };
}

const outlineStyle = (box: Box, zoom: number, color: string) => ({
  position: 'absolute' as const,
  left: box.x - 3 / zoom,
  top: box.y - 3 / zoom,
  width: box.w + 6 / zoom,
  height: box.h + 6 / zoom,
  outline: `${2 / zoom}px solid ${color}`,
  borderRadius: 6 / zoom,
  pointerEvents: 'none' as const,
});

/** Drawn inside the camera's layer, in board units; pointers and names keep their size on screen. */
export function CanvasPeers({ presence, zoom, boxOf }: { presence: CanvasPresence; zoom: number; boxOf: (id: string) => Box | undefined }) {
  const { peers, look } = presence;
  return (
    <>
      {peers.flatMap((peer) => {
        const person = look(peer.userId);
        const outlines = peer.selected.flatMap((id, index) => {
          const box = boxOf(id);
          if (!box) return [];
          return [
            <div key={`${peer.clientId}:${id}`} data-peer-selection={id} data-peer={peer.userId} style={outlineStyle(box, zoom, person.color)}>
              {index === 0 && (
                <span
                  style={{ position: 'absolute', left: 0, bottom: '100%', transform: `scale(${1 / zoom})`, transformOrigin: '0 100%', backgroundColor: person.color }}
                  className="whitespace-nowrap rounded px-1 text-[11px] leading-4 text-white"
                >
                  {person.name}
                </span>
              )}
            </div>,
          ];
        });
        const pointer = peer.pointer && (
          <div
            key={`${peer.clientId}:pointer`}
            data-peer-pointer={peer.userId}
            aria-label={person.name}
            style={{ position: 'absolute', left: peer.pointer.x, top: peer.pointer.y, transform: `scale(${1 / zoom})`, transformOrigin: '0 0', pointerEvents: 'none' }}
          >
            <svg width="16" height="20" viewBox="0 0 16 20" aria-hidden="true" style={{ display: 'block' }}>
              <path d="M1 1 L1 16 L5 12 L8 19 L11 18 L8 11 L14 11 Z" fill={person.color} stroke="white" strokeWidth="1.5" strokeLinejoin="round" />
            </svg>
            <span style={{ backgroundColor: person.color }} className="absolute left-3 top-4 whitespace-nowrap rounded px-1 text-[11px] leading-4 text-white">
              {person.name}
            </span>
          </div>
        );
        return pointer ? [...outlines, pointer] : outlines;
      })}
    </>
  );
}
