// An agent's activity on the board: outlines around the elements it touched and dashed ghosts where it deleted
// some, with who acted, for a few seconds. Boxes are looked up when drawn, since a message about new elements can
// come before the board has read them.
import { useEffect, useMemo, useState } from 'react';
import type { Box } from '../canvas/geometry/box';
import { useActivityPlayer } from '../workspaces/activity/activity-provider';
import type { ActivityPlayer } from '../workspaces/activity/activity-queue';
import { activityTargets } from '../workspaces/activity/activity-targets';

export const CANVAS_ACTIVITY_MS = 2500;

interface Shown {
  serial: number;
  label: string;
  elements: string[];
  deleted: Box[];
}

/** The messages being shown now; attaches the board as a player while it is mounted. */
export function useCanvasActivity(): Shown[] {
  const [shown, setShown] = useState<Shown[]>([]);
  const player = useMemo(() => {
    let serial = 0;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const play: ActivityPlayer['play'] = (message) => {
      const { elements, deleted } = activityTargets(message);
      if (elements.length === 0 && deleted.length === 0) return;
      const item: Shown = { serial: ++serial, label: message.label, elements, deleted };
      setShown((current) => [...current, item]);
      const timer = setTimeout(() => {
        timers.delete(timer);
        setShown((current) => current.filter((other) => other !== item));
      }, CANVAS_ACTIVITY_MS);
      timers.add(timer);
    };
    return { play, stop: () => timers.forEach(clearTimeout) };
  }, []);
  useEffect(() => () => player.stop(), [player]);
  useActivityPlayer(player);
  return shown;
}

const boxStyle = (box: Box) => ({ position: 'absolute' as const, left: box.x - 4, top: box.y - 4, width: box.w + 8, height: box.h + 8, pointerEvents: 'none' as const });

/** Drawn inside the camera's layer, in world units. */
export function CanvasActivity({ shown, boxOf }: { shown: Shown[]; boxOf: (id: string) => Box | undefined }) {
  return (
    <>
      {shown.flatMap((item) => [
        ...item.elements.map((id) => {
          const box = boxOf(id);
          return box ? (
            <div key={`${item.serial}:${id}`} data-agent-activity="changed" data-activity-id={id} style={boxStyle(box)} className="rounded-lg outline outline-2 outline-purple-500/80">
              <span className="absolute -top-5 left-0 rounded bg-purple-600 px-1 text-[11px] leading-4 text-white">{item.label}</span>
            </div>
          ) : null;
        }),
        ...item.deleted.map((box, i) => (
          <div key={`${item.serial}:deleted:${i}`} data-agent-activity="deleted" style={boxStyle(box)} className="rounded-lg border-2 border-dashed border-purple-500/70 bg-purple-500/5" />
        )),
      ])}
    </>
  );
}
