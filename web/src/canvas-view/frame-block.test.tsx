// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements, deleteCanvasElements } from '../canvas/edits';
import type { DocManager } from '../documents/doc-manager';
import { createNode, trashNode } from '../documents/tree-changes';
import type { CanvasFrameProps } from '../editor/core/editor-context';
import { reactRootPerTest } from '../testing/react-root';
import { FrameBlock, FRAME_NOT_FOUND, PAGE_NOT_FOUND } from './frame-block';
import { FramePreview } from './frame-preview';

const root = reactRootPerTest();

function setup() {
  const index = new Y.Doc();
  createNode(index, { id: 'host', kind: 'page', title: 'Host', parentId: null, userId: 'u1' });
  createNode(index, { id: 'other', kind: 'page', title: 'Elsewhere', parentId: null, userId: 'u1' });
  const doc = new Y.Doc();
  addCanvasElements(
    doc,
    [
      { type: 'frame', id: 'f1', x: 0, y: 0, w: 400, h: 200, title: 'Ideas' },
      { type: 'shape', id: 'in', x: 20, y: 20, w: 100, h: 50, label: 'Inside' },
      { type: 'shape', id: 'out', x: 900, y: 900, w: 100, h: 50, label: 'Outside' },
    ],
    'u1',
  );
  const release = vi.fn();
  const manager = { openPage: vi.fn(async () => ({ doc, release })) } as unknown as DocManager;
  return { index, doc, manager, release };
}

const block = (over: Partial<CanvasFrameProps>): CanvasFrameProps => ({
  frameId: 'f1',
  pageId: '',
  title: 'Ideas',
  caption: '',
  blockId: 'b1',
  editable: true,
  setCaption: () => {},
  remove: () => {},
  clipboardHtml: () => '',
  ...over,
});

async function settle() {
  await act(async () => {
    await Promise.resolve();
  });
}

describe('canvas frame blocks', () => {
  it('draws a frame of the same page with what touches it, and says so when the frame goes', async () => {
    const { index, doc, manager } = setup();
    root.render(<FrameBlock block={block({})} hostPageId="host" manager={manager} index={index} openFrame={() => {}} />);
    await settle();
    const drawing = root.container.querySelector('[aria-label="Canvas frame: Ideas"]');
    expect(drawing).not.toBeNull();
    const labels = [...drawing!.querySelectorAll('[data-element-id]')].map((node) => node.getAttribute('aria-label'));
    // The page note at the origin touches the frame too; the far shape does not.
    expect(labels).toEqual(['Note: Untitled', 'Rectangle: Inside']);
    act(() => void deleteCanvasElements(doc, ['f1']));
    expect(root.container.textContent).toContain(FRAME_NOT_FOUND);
  });

  it('shows a card for a frame of another page that opens it, and "Page not found" once trashed', async () => {
    const { index, manager } = setup();
    const openFrame = vi.fn();
    root.render(<FrameBlock block={block({ pageId: 'other', title: '' })} hostPageId="host" manager={manager} index={index} openFrame={openFrame} />);
    const card = root.container.querySelector('button')!;
    expect(card.textContent).toContain('Elsewhere');
    expect(card.textContent).toContain('Frame: Frame');
    act(() => card.click());
    expect(openFrame).toHaveBeenCalledWith('other', 'f1');
    expect(manager.openPage).not.toHaveBeenCalled();
    act(() => trashNode(index, 'other'));
    root.render(<FrameBlock block={block({ pageId: 'other', title: '' })} hostPageId="host" manager={manager} index={index} openFrame={openFrame} />);
    expect(root.container.querySelector('button')!.textContent).toContain(PAGE_NOT_FOUND);
    expect(root.container.querySelector('button')!.disabled).toBe(true);
  });

  it('is a chip inside the page note on the canvas, and releases the document it opened', async () => {
    const { index, manager, release } = setup();
    const openFrame = vi.fn();
    root.render(
      <div data-canvas-layer="">
        <FrameBlock block={block({})} hostPageId="host" manager={manager} index={index} openFrame={openFrame} />
      </div>,
    );
    const chip = root.container.querySelector('button')!;
    expect(chip.textContent).toContain('Shown in page mode');
    act(() => chip.click());
    expect(openFrame).toHaveBeenCalledWith('host', 'f1');
    root.render(<FrameBlock block={block({})} hostPageId="host" manager={manager} index={index} openFrame={openFrame} />);
    await settle();
    root.render(<div />);
    expect(release).toHaveBeenCalled();
  });

  it('opens the frame over page mode on a double click, with the rail of the host it runs in', async () => {
    const { index, manager, doc } = setup();
    const preview = vi.fn();
    root.render(<FrameBlock block={block({})} hostPageId="host" manager={manager} index={index} openFrame={() => {}} preview={preview} />);
    await settle();
    const drawing = root.container.querySelector<HTMLElement>('[aria-label="Canvas frame: Ideas"]')!;
    act(() => void drawing.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(preview).toHaveBeenCalledWith('f1', 'Ideas', drawing);

    const board = vi.fn(() => <div data-board="" />);
    const rail = (desktop: boolean) => {
      root.render(
        <FramePreview
          request={{ pageId: 'host', frameId: 'f1', title: '', returnFocus: null }}
          manager={manager}
          desktop={desktop}
          board={board}
          onClose={() => {}}
          openInCanvas={() => {}}
          openInNewTab={() => {}}
          copyLink={() => {}}
        />,
      );
      return [...document.querySelectorAll('[role="dialog"] button[aria-label]')].map((b) => b.getAttribute('aria-label'));
    };
    expect(rail(false)).toEqual(['Close', 'Open in canvas', 'Open in new tab', 'Copy link']);
    await settle();
    expect(board).toHaveBeenCalledWith(doc, 'f1');
    expect(document.querySelector('[role="dialog"]')!.textContent).toContain('Canvas frame: Untitled');
    expect(rail(true)).toEqual(['Close', 'Open in canvas', 'Copy link']);
  });
});
