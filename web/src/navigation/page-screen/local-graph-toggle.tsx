// The page's "Local graph" button: pressed while the panel beside the page is open.
import { Waypoints } from 'lucide-react';
import { toggleLocalGraph, useLocalGraphState } from './local-graph-open';

export function LocalGraphToggle() {
  const { open } = useLocalGraphState();
  return (
    <button
      type="button"
      aria-label="Local graph"
      title="Local graph"
      aria-pressed={open}
      onClick={toggleLocalGraph}
      className="rounded p-1 opacity-60 hover:bg-black/5 hover:opacity-100 aria-pressed:bg-black/5 aria-pressed:opacity-100"
    >
      <Waypoints size={18} />
    </button>
  );
}
