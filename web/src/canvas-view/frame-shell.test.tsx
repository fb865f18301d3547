// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasFrameProps } from '../editor/core/editor-context';
import { reactRootPerTest } from '../testing/react-root';
import { byRole, byText, press } from '../ui/testing/queries';
import { showNotice } from '../ui/notice';
import { FrameShell, LINK_COPIED, LINK_NOT_COPIED, type FrameShellActions } from './frame-shell';

vi.mock('../ui/notice', () => ({ showNotice: vi.fn() }));

const root = reactRootPerTest();
const LINK = 'https://notes.example.org/w/ws1/p/host?mode=canvas#canvas:f1';

function block(over: Partial<CanvasFrameProps> = {}): CanvasFrameProps {
  return {
    frameId: 'f1',
    pageId: 'host',
    title: 'Ideas',
    caption: '',
    blockId: 'b1',
    editable: true,
    setCaption: vi.fn(),
    remove: vi.fn(),
    clipboardHtml: () => '',
    ...over,
  };
}

function actions(over: Partial<FrameShellActions> = {}): FrameShellActions {
  return { openInCanvas: vi.fn(), openInPeek: vi.fn(), openInNewTab: vi.fn(), link: LINK, onCopyBlockLink: vi.fn(), ...over };
}

function show(props: CanvasFrameProps, acts: FrameShellActions = actions(), openDisabled = false) {
  root.render(
    <FrameShell block={props} actions={acts} openDisabled={openDisabled}>
      <div>drawing</div>
    </FrameShell>,
  );
}

const caption = () => root.container.querySelector<HTMLInputElement>('input[aria-label="Frame caption"]');
const barButton = (name: string) => [...root.container.querySelectorAll<HTMLButtonElement>('[role="toolbar"] button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent) === name);

function openMenu(name: string) {
  const trigger = barButton(name)!;
  act(() => trigger.focus());
  press(trigger, 'Enter');
}

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => vi.mocked(showNotice).mockClear());
afterEach(() => vi.unstubAllGlobals());

describe('the caption of a frame block', () => {
  it('is hidden while empty, and "Caption" shows the field focused', () => {
    show(block());
    expect(caption()).toBeNull();
    act(() => barButton('Caption')!.click());
    expect(caption()).not.toBeNull();
    expect(document.activeElement).toBe(caption());
    expect(caption()!.placeholder).toBe('Add a caption');
  });

  it.each([
    ['Enter stores the trimmed text', '', '  Roadmap  ', 'Enter', 'Roadmap'],
    ['Escape restores the stored caption', 'Kept', 'Changed', 'Escape', null],
    ['an unchanged caption is not written again', 'Same', ' Same ', 'Enter', null],
    ['clearing it stores the empty caption', 'Old', '', 'Enter', ''],
  ])('%s', (_name, stored, typed, key, written) => {
    const props = block({ caption: stored });
    show(props);
    if (!caption()) act(() => barButton('Caption')!.click());
    const field = caption()!;
    act(() => field.focus());
    type(field, typed);
    press(field, key);
    if (written === null) expect(props.setCaption).not.toHaveBeenCalled();
    else expect(props.setCaption).toHaveBeenCalledWith(written);
    if (key === 'Escape') expect(caption()!.value).toBe(stored);
  });

  it('hides an empty field again when the focus leaves it', () => {
    show(block());
    act(() => barButton('Caption')!.click());
    act(() => caption()!.blur());
    expect(caption()).toBeNull();
  });

  it('is read-only on a block that cannot be edited, with no "Caption" button', () => {
    show(block({ caption: 'Shown', editable: false }));
    expect(caption()!.readOnly).toBe(true);
    expect(caption()!.placeholder).toBe('');
    expect(barButton('Caption')).toBeUndefined();
  });
});

describe('the tool bar of a frame block', () => {
  it('opens the frame in canvas, in a center peek or a new tab', () => {
    const acts = actions();
    show(block(), acts);
    openMenu('Open');
    expect(byRole('menuitem').map((item) => item.textContent)).toEqual(['Open in canvas', 'Open in center peek', 'Open in new tab']);
    act(() => byText('menuitem', 'Open in center peek')!.click());
    expect(acts.openInPeek).toHaveBeenCalled();
  });

  it('leaves out what the block cannot do, and disables opening a page that is gone', () => {
    show(block({ editable: false }), actions({ openInPeek: undefined, openInNewTab: undefined }), true);
    openMenu('Open');
    const items = byRole('menuitem');
    expect(items.map((item) => item.textContent)).toEqual(['Open in canvas']);
    expect(items[0].getAttribute('aria-disabled')).toBe('true');
    press(items[0], 'Escape');
    openMenu('More');
    expect(byRole('menuitem').map((item) => item.textContent)).toEqual(['Copy link to block']);
  });

  it('copies the link to the block, and deletes an editable block from "More"', () => {
    const props = block();
    const acts = actions();
    show(props, acts);
    openMenu('More');
    act(() => byText('menuitem', 'Copy link to block')!.click());
    expect(acts.onCopyBlockLink).toHaveBeenCalledWith('b1');
    openMenu('More');
    act(() => byText('menuitem', 'Delete')!.click());
    expect(props.remove).toHaveBeenCalled();
  });

  it.each([
    ['copied', async () => {}, LINK_COPIED],
    ['refused', async () => Promise.reject(new Error('denied')), LINK_NOT_COPIED],
  ])('tells whether the frame link was %s', async (_name, writeText, notice) => {
    const write = vi.fn(writeText);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: write } });
    show(block());
    await act(async () => barButton('Copy link')!.click());
    expect(write).toHaveBeenCalledWith(LINK);
    expect(showNotice).toHaveBeenCalledWith(notice);
  });

  it('writes the link beside the block HTML where the clipboard takes both', async () => {
    const written: Record<string, string> = {};
    class Item {
      constructor(readonly parts: Record<string, Blob>) {}
    }
    const write = vi.fn(async (items: Item[]) => {
      for (const [type, blob] of Object.entries(items[0].parts)) written[type] = await blob.text();
    });
    vi.stubGlobal('ClipboardItem', Item);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { write, writeText: vi.fn() } });
    show(block({ clipboardHtml: () => '<div data-content-type="canvasFrame"></div>' }));
    await act(async () => barButton('Copy link')!.click());
    expect(written).toEqual({ 'text/plain': LINK, 'text/html': '<div data-content-type="canvasFrame"></div>' });
    expect(showNotice).toHaveBeenCalledWith(LINK_COPIED);
  });
});
