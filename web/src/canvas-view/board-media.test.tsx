// @vitest-environment happy-dom
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { addCanvasElements, showNoteInPage } from '../canvas/edits';
import { noteField } from '../canvas/defaults';
import { ORIGIN_CANVAS_TEXT } from '../canvas/names';
import { getCanvasElement, listCanvasElements } from '../canvas/surface';
import type { BlobView, EditorCallbacks } from '../editor/core/editor-context';
import { block, container, pageDoc, writeFragment } from '../editor/schema';
import { FileOpenError } from '../files/page-file-services';
import { reactRootPerTest } from '../testing/react-root';

vi.mock('../ui/notice', () => ({ showNotice: vi.fn() }));
vi.mock('../editor/blocks/mermaid-renderer', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../editor/blocks/mermaid-renderer')>()),
  renderDiagram: vi.fn(async () => ({ svg: '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>' })),
}));
import { showNotice } from '../ui/notice';
import { CanvasBoard, FILE_NOT_HERE, FILE_NOT_OPENED } from './canvas-board';
import { clipLength } from './element-view';

const root = reactRootPerTest();
const VIDEO = 'blob:' + 'a'.repeat(64);
const AUDIO = 'blob:' + 'b'.repeat(64);

interface Watch {
  src: string;
  stopped: boolean;
  show(view: BlobView): void;
}

/** The page's stored files as the board sees them: every load is held until the test answers it. */
function storedFiles() {
  const watches: Watch[] = [];
  const callbacks = {
    files: {
      watchBlob(src: string, _target: Element | null, onChange: (view: BlobView) => void) {
        const watch: Watch = { src, stopped: false, show: (view) => act(() => onChange(view)) };
        watches.push(watch);
        onChange({ status: 'loading' });
        return { retry() {}, stop: () => void (watch.stopped = true) };
      },
      fileState: () => () => {},
      openFile: vi.fn(async () => undefined),
    },
    uploadImage: vi.fn(),
  } as unknown as EditorCallbacks;
  return { watches, callbacks };
}

function board(setup: (doc: Y.Doc) => void = () => {}) {
  const doc = new Y.Doc();
  addCanvasElements(
    doc,
    [
      { type: 'video', id: 'v', x: 0, y: 400, w: 320, h: 180, src: VIDEO, name: 'trip.mp4', mime: 'video/mp4', naturalW: 640, naturalH: 360 },
      { type: 'audio', id: 'a', x: 800, y: 400, src: AUDIO, name: 'talk.mp3', mime: 'audio/mpeg' },
    ],
    'u1',
  );
  setup(doc);
  const files = storedFiles();
  root.render(<CanvasBoard doc={doc} pageKey="w:p" cameraKey={null} pageTitle="Trip" userId="u1" readOnly={false} callbacks={files.callbacks} />);
  return { doc, ...files };
}

const surface = () => root.container.querySelector<HTMLElement>('[role="application"]')!;
const selected = () => [...root.container.querySelectorAll('[data-selected]')].map((node) => node.getAttribute('data-element-id'));
const playing = () => [...root.container.querySelectorAll('[data-playing]')].map((node) => node.closest('[data-element-id]')!.getAttribute('data-element-id'));
const clip = (id: string) => root.container.querySelector<HTMLElement>(`[data-element-id="${id}"]`)!;

function press(key: string, code: string, mods: Partial<Pick<KeyboardEvent, 'ctrlKey' | 'shiftKey'>> = {}) {
  act(() => void surface().dispatchEvent(new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...mods })));
}

/** Tabs through the board until the element is the selection. */
function selectByTab(id: string) {
  for (let i = 0; i < 8 && selected().join() !== id; i++) press('Tab', 'Tab');
  expect(selected()).toEqual([id]);
}

beforeEach(() => vi.mocked(showNotice).mockClear());
afterEach(() => vi.restoreAllMocks());

describe('clips on the board', () => {
  it('plays the selected clip on Enter, one at a time, and Escape stops it before it clears the selection', () => {
    const { watches } = board();
    selectByTab('v');
    press('Enter', 'Enter');
    expect(playing()).toEqual(['v']);
    expect(watches.map((w) => w.src)).toEqual([VIDEO]);
    watches[0].show({ status: 'ready', url: 'blob:https://app/video-1' });
    expect(clip('v').querySelector('video')!.getAttribute('src')).toBe('blob:https://app/video-1');

    selectByTab('a');
    press('Enter', 'Enter');
    expect(playing()).toEqual(['a']);
    expect(watches[0].stopped).toBe(true);
    watches[1].show({ status: 'ready', url: 'blob:https://app/audio-1' });
    expect(clip('a').querySelector('audio')).not.toBeNull();
    expect(clip('v').querySelector('video')).toBeNull();

    press('Escape', 'Escape');
    expect(playing()).toEqual([]);
    expect(watches[1].stopped).toBe(true);
    expect(selected()).toEqual(['a']);
    press('Escape', 'Escape');
    expect(selected()).toEqual([]);
  });

  it('shows a video by its still and length until it plays', () => {
    const POSTER = 'blob:' + 'd'.repeat(64);
    const { watches } = board((doc) =>
      addCanvasElements(doc, [{ type: 'video', id: 'p', x: 0, y: 800, w: 320, h: 180, src: VIDEO, poster: POSTER, name: 'still.mp4', mime: 'video/mp4', duration: 72.4, naturalW: 640, naturalH: 360 }], 'u1'),
    );
    const still = watches.find((w) => w.src === POSTER)!;
    still.show({ status: 'ready', url: 'blob:https://app/still' });
    expect(clip('p').querySelector('img')!.getAttribute('src')).toBe('blob:https://app/still');
    expect(clip('p').querySelector('[data-clip-length]')!.textContent).toBe('1:12');
    expect(clip('v').querySelector('[data-clip-length]')).toBeNull();

    act(() => clip('p').querySelector<HTMLButtonElement>('button[aria-label="Play video"]')!.click());
    expect(still.stopped).toBe(true);
    expect(clip('p').querySelector('img')).toBeNull();
  });

  it.each([
    [0, '0:00'],
    [7.9, '0:07'],
    [205, '3:25'],
    [3729, '1:02:09'],
  ])('gives a length of %f seconds as %s', (seconds, text) => {
    expect(clipLength(seconds)).toBe(text);
  });

  it('starts a clip from its play button', () => {
    const { watches } = board();
    act(() => clip('a').querySelector<HTMLButtonElement>('button[aria-label="Play audio"]')!.click());
    expect(playing()).toEqual(['a']);
    expect(selected()).toEqual(['a']);
    expect(watches.map((w) => w.src)).toEqual([AUDIO]);
  });

  it.each([
    ['missing', FILE_NOT_HERE],
    ['error', FILE_NOT_OPENED],
  ] as const)('stops and says so when the file is %s', (status, message) => {
    const { watches } = board();
    act(() => clip('v').querySelector<HTMLButtonElement>('button[aria-label="Play video"]')!.click());
    watches[0].show({ status });
    expect(vi.mocked(showNotice)).toHaveBeenCalledWith(message);
    expect(playing()).toEqual([]);
  });

  it('stops when the playing clip is deleted elsewhere', () => {
    const { doc } = board();
    act(() => clip('v').querySelector<HTMLButtonElement>('button[aria-label="Play video"]')!.click());
    act(() => void doc.transact(() => doc.getMap('surface').delete('v')));
    expect(playing()).toEqual([]);
  });
});

/** Opens the board's context menu over the selection, then the named submenu; its item with the label. */
function menuItem(submenu: string, label: string): HTMLElement {
  act(() => void surface().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 })));
  const items = () => [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')];
  act(() => items().find((node) => node.textContent?.startsWith(submenu))!.click());
  const item = items().find((node) => node.textContent === label);
  if (!item) throw new Error(`No ${label} among ${items().map((node) => node.textContent).join(', ')}`);
  return item;
}

describe('the clip menus', () => {
  it.each([
    ['the file is saved', async () => undefined, null],
    ['the file is not here', async () => Promise.reject(new FileOpenError('File missing', 'missing')), FILE_NOT_HERE],
    ['the file is damaged', async () => Promise.reject(new Error('does not match')), FILE_NOT_OPENED],
    ['the services told it already', async () => Promise.reject(new FileOpenError('Could not download', 'handled')), null],
  ])('downloads the clip: %s', async (_name, openFile, message) => {
    const { callbacks } = board();
    vi.mocked(callbacks.files!.openFile).mockImplementation(openFile);
    selectByTab('v');
    const download = menuItem('Video menu', 'Download');
    await act(async () => download.click());
    expect(callbacks.files!.openFile).toHaveBeenCalledWith(VIDEO, 'trip.mp4', 'open');
    if (message) expect(vi.mocked(showNotice)).toHaveBeenCalledWith(message);
    else expect(vi.mocked(showNotice)).not.toHaveBeenCalled();
  });

  it.each([
    ['copied', async () => undefined, 'Copied'],
    ['refused', async () => Promise.reject(new Error('denied')), "Couldn't copy the file ID"],
  ])('copies the file ID of an audio clip: %s', async (_name, writeText, message) => {
    const write = vi.fn(writeText);
    vi.spyOn(navigator, 'clipboard', 'get').mockReturnValue({ writeText: write } as unknown as Clipboard);
    board();
    selectByTab('a');
    const copy = menuItem('Audio menu', 'Copy file ID');
    await act(async () => copy.click());
    expect(write).toHaveBeenCalledWith('b'.repeat(64));
    expect(vi.mocked(showNotice)).toHaveBeenCalledWith(message);
  });
});

describe('a note of one clip', () => {
  it('turns into a video from the menu, saying it leaves page mode, and one undo brings the note back', () => {
    const { doc } = board((doc) => {
      addCanvasElements(doc, [{ type: 'note', id: 'n', x: 0, y: 0, w: 360 }], 'u1');
      const file = block('attachment', { src: VIDEO, name: 'trip.mp4', size: 5, mime: 'video/mp4', caption: '' });
      writeFragment(doc.getXmlFragment(noteField('n')), pageDoc([container(file)]), ORIGIN_CANVAS_TEXT);
      showNoteInPage(doc, 'n', true);
    });
    selectByTab('n');
    act(() => void surface().dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 20, clientY: 20 })));
    const item = [...document.querySelectorAll('[role="menuitem"]')].find((node) => node.textContent?.startsWith('Turn into video'))!;
    expect(item.textContent).toContain('Leaves page mode');
    act(() => (item as HTMLElement).click());
    expect(getCanvasElement(doc, 'n')).toMatchObject({ type: 'video', src: VIDEO, name: 'trip.mp4' });

    press('z', 'KeyZ', { ctrlKey: true });
    expect(getCanvasElement(doc, 'n')).toMatchObject({ type: 'note', showInPage: true });
  });
});

describe('the Mermaid button', () => {
  // The converter is its own chunk; loaded once here, the insert itself waits on nothing but promises.
  beforeAll(() => import('@excalidraw/mermaid-to-excalidraw'));

  it('puts a converted flowchart on the board, selected, in one undo step', async () => {
    const { doc } = board();
    const before = listCanvasElements(doc).length;
    act(() => root.container.querySelector<HTMLButtonElement>('button[aria-label="Insert Mermaid diagram"]')!.click());
    const code = document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Mermaid code"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(code, 'graph TD\n  A --> B\n  B --> C');
      code.dispatchEvent(new Event('input', { bubbles: true }));
    });
    act(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Insert')!.click());
    // The insert runs on promises; each turn lets React draw what it changed.
    const open = () => document.querySelector('textarea[aria-label="Mermaid code"]') !== null;
    for (let turn = 0; turn < 2000 && open(); turn++) await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    expect(open()).toBe(false);

    const added = listCanvasElements(doc).slice(before);
    expect(added.map((e) => e.type).sort()).toEqual(['connector', 'connector', 'shape', 'shape', 'shape']);
    expect(selected().sort()).toEqual(added.map((e) => e.id).sort());
    press('z', 'KeyZ', { ctrlKey: true });
    expect(listCanvasElements(doc)).toHaveLength(before);
  });
});
