// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EditorView } from '@tiptap/pm/view';
import * as Y from 'yjs';
import { doc, p } from '../schema/test-notation';
import { writeFragment } from '../schema';
import { destroyMounted, mountEditor } from '../core/testing/mounted';
import { MIN_FIRST_BLOCKS } from '../core/progressive-mount';
import { BlockHandle } from './block-handle';

const BLOCKS = MIN_FIRST_BLOCKS + 100;

let handle: BlockHandle | null = null;
afterEach(() => {
  handle?.destroy();
  handle = null;
  destroyMounted();
  vi.restoreAllMocks();
});

/** A page whose blocks past the first few hundred stand as placeholders, with the block handle on it. */
function longPage(): EditorView {
  const ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), doc(...Array.from({ length: BLOCKS }, (_, i) => p('Block ' + i))), 'storage');
  const view = mountEditor(ydoc, 'w:long');
  handle = new BlockHandle(view, {});
  return view;
}

const texts = (view: EditorView): string[] => {
  const out: string[] = [];
  view.state.doc.child(0).forEach((node) => out.push(node.textContent));
  return out;
};

const box = (top: number) => new DOMRect(0, top, 700, 40);

describe('the block handle on a long page', () => {
  // A placeholder holds its block's text once drawn, but its container is the placeholder itself. The page's last
  // block is always drawn: the far one is the block before it.
  const FAR = BLOCKS - 2;
  it.each([
    { state: 'not drawn yet', fill: () => {} },
    {
      state: 'with its text drawn inside',
      fill: (placeholder: HTMLElement) => {
        placeholder.dataset.drawn = '';
        placeholder.innerHTML = '<div data-node-type="blockContainer"><p data-content-type="paragraph">Block</p></div>';
      },
    },
  ])('drops the first block below a far block that stands as a placeholder $state', ({ fill }) => {
    const view = longPage();
    const placeholder = view.dom.querySelector<HTMLElement>(`[data-deferred="${FAR}"]`)!;
    expect(placeholder).not.toBeNull();
    fill(placeholder);
    const under = placeholder.querySelector('p') ?? placeholder;
    vi.spyOn(placeholder, 'getBoundingClientRect').mockReturnValue(box(1000));

    view.dom.querySelector('[data-content-type]')!.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 10, clientY: 10 }));
    const grip = document.querySelector<HTMLElement>('.block-grip')!;
    vi.spyOn(grip, 'setPointerCapture').mockImplementation(() => {});
    document.elementFromPoint = () => under;
    grip.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 0, clientY: 0, pointerId: 1 }));
    grip.dispatchEvent(new PointerEvent('pointermove', { clientX: 32, clientY: 1032, pointerId: 1 }));
    expect(document.querySelector<HTMLElement>('.block-drop-indicator')!.hidden).toBe(false);
    grip.dispatchEvent(new PointerEvent('pointerup', { clientX: 32, clientY: 1032, pointerId: 1 }));

    const order = texts(view);
    expect(order.length).toBe(BLOCKS);
    expect(order.slice(-3)).toEqual(['Block ' + FAR, 'Block 0', 'Block ' + (BLOCKS - 1)]);
    expect(order.slice(0, -2)).toEqual(Array.from({ length: FAR }, (_, i) => 'Block ' + (i + 1)));
  });

  it('takes a far block drawn as a placeholder by its grip and drops it above the first block', () => {
    const view = longPage();
    const placeholder = view.dom.querySelector<HTMLElement>(`[data-deferred="${FAR}"]`)!;
    placeholder.dataset.drawn = '';
    placeholder.innerHTML = '<div data-node-type="blockContainer"><p data-content-type="paragraph">Block</p></div>';
    const first = view.dom.querySelector<HTMLElement>('[data-content-type]')!;
    vi.spyOn(first, 'getBoundingClientRect').mockReturnValue(box(0));

    placeholder.querySelector('p')!.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 10, clientY: 1010 }));
    const grip = document.querySelector<HTMLElement>('.block-grip')!;
    expect(document.querySelector<HTMLElement>('.block-handle')!.hidden).toBe(false);
    vi.spyOn(grip, 'setPointerCapture').mockImplementation(() => {});
    document.elementFromPoint = () => first;
    grip.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 0, clientY: 1000, pointerId: 1 }));
    grip.dispatchEvent(new PointerEvent('pointermove', { clientX: 100, clientY: 5, pointerId: 1 }));
    grip.dispatchEvent(new PointerEvent('pointerup', { clientX: 100, clientY: 5, pointerId: 1 }));

    expect(texts(view)).toEqual(['Block ' + FAR, ...Array.from({ length: FAR }, (_, i) => 'Block ' + i), 'Block ' + (BLOCKS - 1)]);
  });
});
