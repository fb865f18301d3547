// A link to a block ("#block-{id}", or the bare id) brings that block into view once the editor has drawn it. The
// page's content arrives after the screen mounts, so the block is awaited (for a while, not forever), then centred
// and briefly tinted so the eye finds it.
import { useEffect } from 'react';
import { useRouterState } from '@tanstack/react-router';
import { isCanvasHitKey } from '../../model/canvas-hit-key';
import { bringPlaceholderIntoLayout } from '../../editor/core/progressive-mount';

export const ANCHOR_WAIT_MS = 6000;
export const ANCHOR_FADE_MS = 1500;
const BLOCK_PREFIX = 'block-';

/** The block id a hash names, or null for no hash or a canvas address. */
export function anchorBlockId(hash: string): string | null {
  let text = hash.startsWith('#') ? hash.slice(1) : hash;
  try {
    text = decodeURIComponent(text);
  } catch {
    // A malformed escape is taken as written.
  }
  if (text === '' || isCanvasHitKey(text)) return null;
  const id = text.startsWith(BLOCK_PREFIX) ? text.slice(BLOCK_PREFIX.length) : text;
  return id === '' ? null : id;
}

function findBlock(root: ParentNode, blockId: string): HTMLElement | null {
  for (const element of root.querySelectorAll<HTMLElement>('[data-node-type="blockContainer"][data-id]')) {
    // Compared as text, so an id never has to be escaped into a selector.
    if (element.dataset.id === blockId) return element;
  }
  return null;
}

function reveal(block: HTMLElement): void {
  // A far block of a long page may stand in a folded placeholder, which has a box of its own but lays nothing out
  // inside (or none, in a run out of layout, until brought back); it unfolds once it comes into view.
  const folded = block.closest<HTMLElement>('[data-folded]');
  if (folded) bringPlaceholderIntoLayout(folded);
  (folded ?? block).scrollIntoView?.({ block: 'center' });
  block.animate?.([{ backgroundColor: 'Highlight' }, { backgroundColor: 'transparent' }], { duration: ANCHOR_FADE_MS, easing: 'ease-out' });
}

/** Waits for the block under `root` and reveals it; returns the way to stop waiting. */
export function bringBlockIntoView(root: HTMLElement, blockId: string, waitMs = ANCHOR_WAIT_MS): () => void {
  const found = findBlock(root, blockId);
  if (found) {
    reveal(found);
    return () => {};
  }
  const observer = new MutationObserver(() => {
    const block = findBlock(root, blockId);
    if (!block) return;
    stop();
    reveal(block);
  });
  const timer = setTimeout(() => stop(), waitMs);
  function stop() {
    observer.disconnect();
    clearTimeout(timer);
  }
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-id'] });
  return stop;
}

/** Brings the block the address's hash names into view under `root`; a new hash starts the wait again. */
export function useBlockAnchor(root: HTMLElement | null): void {
  const hash = useRouterState({ select: (state) => state.location.hash });
  useEffect(() => {
    const blockId = anchorBlockId(hash);
    if (!root || blockId === null) return;
    return bringBlockIntoView(root, blockId);
  }, [root, hash]);
}
