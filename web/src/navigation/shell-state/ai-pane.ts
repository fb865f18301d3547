// The assistant pane's open state and the block selection handed to it.
import { createValueStore } from './value-store';
import type { AiPane, AiSelection, BlockContext } from './use-shell';

export function createAiPane(): AiPane {
  const open = createValueStore(false);
  const selection = createValueStore<AiSelection | null>(null);
  let requestId = 0;
  return {
    open,
    selection,
    openWithBlocks(context: BlockContext) {
      requestId += 1;
      selection.set({ ...context, requestId, startFresh: !open.get() });
      open.set(true);
    },
    openPane() {
      selection.set(null);
      open.set(true);
    },
    clearSelection: () => selection.set(null),
    toggle: () => open.set(!open.get()),
    close: () => open.set(false),
  };
}
