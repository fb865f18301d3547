// @vitest-environment happy-dom
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { reactRootPerTest } from '../../testing/react-root';
import { createNode } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { nodesMap } from '../../model/node-record';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { PageHeader, type PageHeaderHost } from './page-header';
import type { FileStatus } from '../core/editor-context';
import { CoverPicker } from './cover-picker';

vi.mock('../../ui/notice', () => ({ showNotice: vi.fn() }));
import { showNotice } from '../../ui/notice';

const root = reactRootPerTest();
let index: Y.Doc;
let undo: Y.UndoManager;

beforeEach(() => {
  index = new Y.Doc();
  createNode(index, { id: 'p1', kind: 'page', title: 'Plans', parentId: null, userId: 'u' });
  createNode(index, { id: 'jrnl-2026-12-08-00000', kind: 'page', title: 'Day', parentId: null, userId: 'u' });
  undo = new Y.UndoManager([nodesMap(index)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
  vi.mocked(showNotice).mockClear();
});

function render(id = 'p1', host: PageHeaderHost = {}, editable = true) {
  const draw = () => {
    const node = getNode(index, id)!;
    root.render(<PageHeader index={index} node={node} editable={editable} host={{ undo, ...host }} />);
  };
  draw();
  nodesMap(index).observeDeep(() => act(draw));
}

const q = <T extends Element = HTMLElement>(selector: string) => root.container.querySelector<T>(selector);
const byText = (text: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((button) => button.textContent?.trim() === text);
const click = (element: Element | undefined | null) => act(() => (element as HTMLElement).click());

describe('the cover', () => {
  it('is removed and put back by "Undo", each change one undo step', () => {
    act(() => void createNode(index, { id: 'c', kind: 'page', parentId: null, userId: 'u', cover: { kind: 'gallery', value: 'gradient-dusk', positionY: 50 } }));
    render('c');
    expect(q('[data-cover-gallery="gradient-dusk"]')).not.toBeNull();
    click(byText('Remove cover'));
    expect(getNode(index, 'c')!.cover).toBeUndefined();
    const [text, putBack] = vi.mocked(showNotice).mock.calls[0];
    expect(text).toBe('Cover removed');
    act(() => putBack!());
    expect(getNode(index, 'c')!.cover).toEqual({ kind: 'gallery', value: 'gradient-dusk', positionY: 50 });
    act(() => void undo.undo());
    expect(getNode(index, 'c')!.cover).toBeUndefined();
  });

  it.each([
    ['a link that is CSS text', { kind: 'url', value: 'x); background:url(https://e)' }],
    ['a script address', { kind: 'url', value: 'javascript:alert(1)' }],
    ['a blob of 63 hex digits', { kind: 'blob', value: 'blob:' + 'a'.repeat(63) }],
    ['an unknown gallery entry', { kind: 'gallery', value: 'neon' }],
  ])('draws nothing for %s', (_case, cover) => {
    act(() => nodesMap(index).get('p1') instanceof Y.Map && (nodesMap(index).get('p1') as Y.Map<unknown>).set('cover', { ...cover, positionY: 50 }));
    render();
    expect(q('[data-page-cover]')).toBeNull();
    expect(root.container.innerHTML).not.toContain('background:url');
  });

  it('draws a link cover as an image without referrer, at its position', () => {
    act(() => (nodesMap(index).get('p1') as Y.Map<unknown>).set('cover', { kind: 'url', value: 'https://e.com/c.png', positionY: 30 }));
    render();
    const image = q<HTMLImageElement>('[data-page-cover="url"] img')!;
    expect(image.getAttribute('src')).toBe('https://e.com/c.png');
    expect(image.referrerPolicy).toBe('no-referrer');
    expect(image.style.objectPosition).toBe('50% 30%');
  });

  it('saves a new position as one step, and "Cancel" keeps the old one', () => {
    act(() => (nodesMap(index).get('p1') as Y.Map<unknown>).set('cover', { kind: 'url', value: 'https://e.com/c.png', positionY: 50 }));
    render();
    click(byText('Reposition'));
    click(byText('Cancel'));
    expect(getNode(index, 'p1')!.cover!.positionY).toBe(50);
    click(byText('Reposition'));
    const frame = q('[data-page-cover]')!;
    act(() => {
      frame.dispatchEvent(new PointerEvent('pointerdown', { clientY: 100, bubbles: true }));
      frame.dispatchEvent(new PointerEvent('pointermove', { clientY: 140, bubbles: true }));
      frame.dispatchEvent(new PointerEvent('pointerup', { clientY: 140, bubbles: true }));
    });
    click(byText('Save position'));
    expect(getNode(index, 'p1')!.cover!.positionY).toBe(30);
  });
});

describe('a stored cover\'s upload badge', () => {
  const HASH = 'c'.repeat(64);
  const upload = (kind: FileStatus['upload']['kind'], uploadMessage?: string): FileStatus => ({ local: true, upload: { kind }, onServer: null, canRemoveLocal: false, ...(uploadMessage ? { uploadMessage } : {}) });

  function withStoredCover(editable = true) {
    let tell: (status: FileStatus) => void = () => {};
    const coverFiles = { fileState: vi.fn((_src: string, onChange: (status: FileStatus) => void) => ((tell = onChange), () => {})), retryUpload: vi.fn(), openSyncSettings: vi.fn() };
    act(() => (nodesMap(index).get('p1') as Y.Map<unknown>).set('cover', { kind: 'blob', value: 'blob:' + HASH, positionY: 50 }));
    render('p1', { coverFiles, loadCover: (_src, _target, onChange) => (onChange({ status: 'ready', url: 'blob:shown' }), { retry: () => {}, stop: () => {} }) }, editable);
    const badge = () => q('[data-cover-upload]')?.textContent ?? null;
    return { tell: (status: FileStatus) => act(() => tell(status)), badge, coverFiles };
  }

  it.each<[string, FileStatus, string | null]>([
    ['queued', upload('queued'), 'Uploading…'],
    ['waiting for the network', upload('offline'), 'Waiting for connection'],
    ['paused', upload('paused'), 'Uploads are paused' + 'Open Settings'],
    ['failed', upload('failed', 'Storage full'), 'Storage full' + 'Retry' + 'Settings'],
    ['uploaded', upload('none'), null],
  ])('reads the upload state of a cover %s', (_case, status, text) => {
    const shown = withStoredCover();
    shown.tell(status);
    expect(shown.badge()).toBe(text);
    expect(shown.coverFiles.fileState).toHaveBeenCalledWith('blob:' + HASH, expect.any(Function), { server: false });
  });

  it('retries a failed upload from the badge, and offers no action on a read-only page', () => {
    const shown = withStoredCover();
    shown.tell(upload('failed'));
    click(byText('Retry'));
    expect(shown.coverFiles.retryUpload).toHaveBeenCalledWith('blob:' + HASH);
    root.render(<></>);
    const readOnly = withStoredCover(false);
    readOnly.tell(upload('failed'));
    expect(readOnly.badge()).toBe('Upload failed');
  });
});

describe('the cover picker', () => {
  it.each([
    ['http://e.com/c.png', 'Enter an image link that starts with https://', null],
    ['https://', 'Enter an image link that starts with https://', null],
    ['https://e.com/c.png', '', { kind: 'url', value: 'https://e.com/c.png', positionY: 50 }],
  ])('takes the link %s only when https with a host', (link, error, picked) => {
    const onPick = vi.fn();
    root.render(<CoverPicker onPick={onPick} />);
    const input = q<HTMLInputElement>('input[aria-label="Image link"]');
    // The link tab's panel is drawn once chosen.
    if (!input) {
      const tab = [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((t) => t.textContent === 'Link')!;
      act(() => {
        tab.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
        tab.focus();
      });
    }
    const field = q<HTMLInputElement>('input[aria-label="Image link"]')!;
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, link);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    click(byText('Save'));
    expect(q('[role="alert"]')?.textContent ?? '').toBe(error);
    expect(onPick.mock.calls[0]?.[0] ?? null).toEqual(picked);
  });

  it('offers the twelve gallery covers, each starting centred', () => {
    const onPick = vi.fn();
    root.render(<CoverPicker onPick={onPick} />);
    expect(root.container.querySelectorAll('[role="tabpanel"] button')).toHaveLength(12);
    click(q('button[aria-label="Lagoon"]'));
    expect(onPick).toHaveBeenLastCalledWith({ kind: 'gallery', value: 'gradient-lagoon', positionY: 50 });
  });
});

describe('the title', () => {
  it('keeps one line and moves into the body on Enter', () => {
    const focusBody = vi.fn();
    render('p1', { focusBody });
    const title = q('[data-page-title]')!;
    expect(title.getAttribute('aria-label')).toBe('Page title');
    act(() => {
      title.textContent = 'Trip\nto the sea';
      title.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(getNode(index, 'p1')!.title).toBe('Trip to the sea');
    act(() => void title.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(focusBody).toHaveBeenCalledTimes(1);
    act(() => void title.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true })));
    expect(focusBody).toHaveBeenCalledTimes(1);
  });

  it('takes the focus once on a page made just now with no title', () => {
    act(() => void createNode(index, { id: 'fresh', kind: 'page', parentId: null, userId: 'u' }));
    render('fresh');
    expect(document.activeElement).toBe(q('[data-page-title]'));
  });

  it('is not editable on a read-only page', () => {
    render('p1', {}, false);
    expect(q('[data-page-title]')!.getAttribute('contenteditable')).toBeNull();
    expect(byText('Add icon')).toBeUndefined();
  });
});

describe('journal pages', () => {
  it('link to the previous and the next day', () => {
    const openJournal = vi.fn();
    render('jrnl-2026-12-08-00000', { openJournal });
    click(byText('← Previous day'));
    click(byText('Next day →'));
    expect(openJournal.mock.calls).toEqual([['2026-12-07'], ['2026-12-09']]);
  });

  it('are the only pages with day links', () => {
    render('p1', { openJournal: vi.fn() });
    expect(q('nav[aria-label="Journal days"]')).toBeNull();
  });
});
