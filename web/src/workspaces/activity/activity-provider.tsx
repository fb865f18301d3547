// The activity queue of the document a screen shows, for the views inside it to attach to.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { holdActivityQueue, type ActivityPlayer, type ActivityQueue } from './activity-queue';

const ActivityContext = createContext<ActivityQueue | null>(null);

export function ActivityProvider({ docName, children }: { docName: string; children: ReactNode }) {
  const [queue, setQueue] = useState<ActivityQueue | null>(null);
  useEffect(() => {
    const held = holdActivityQueue(docName);
    setQueue(held.queue);
    return () => {
      setQueue(null);
      held.release();
    };
  }, [docName]);
  return <ActivityContext.Provider value={queue}>{children}</ActivityContext.Provider>;
}

/** The queue of the document around this view; null outside an `ActivityProvider`. */
export function useActivityQueue(): ActivityQueue | null {
  return useContext(ActivityContext);
}

/** Attaches a player for as long as the view is shown. */
export function useActivityPlayer(player: ActivityPlayer | null): void {
  const queue = useActivityQueue();
  useEffect(() => {
    if (!queue || !player) return;
    return queue.attach(player);
  }, [queue, player]);
}
