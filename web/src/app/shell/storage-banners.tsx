// The warning strips above every screen when notes cannot be kept: a store that lives in this page only, or
// saving held up by another tab that holds the store and does not answer.
import { TriangleAlert } from 'lucide-react';
import type { EvictionState, StoreMode } from '../../store/client/local-store';

export const BANNER_TEXT = {
  memory: "This browser window can't save notes. They'll be lost when you close it.",
  paused: 'Saving is paused while another tab is busy. Your changes are kept for now.',
} as const;

export function storageBanners({ mode, paused, eviction }: { mode: StoreMode; paused: boolean; eviction: EvictionState }): string[] {
  const shown: string[] = [];
  if (mode === 'memory') shown.push(BANNER_TEXT.memory);
  // A deleted store has its own dialog; "paused" would only promise what is no longer true.
  if (paused && eviction === 'ok') shown.push(BANNER_TEXT.paused);
  return shown;
}

export function StorageBanners(state: { mode: StoreMode; paused: boolean; eviction: EvictionState }) {
  return (
    <>
      {storageBanners(state).map((text) => (
        <div key={text} role="alert" className="flex items-center justify-center gap-2 bg-amber-100 px-4 py-2 text-sm text-amber-950">
          <TriangleAlert aria-hidden size={16} className="shrink-0" />
          <span>{text}</span>
        </div>
      ))}
    </>
  );
}
