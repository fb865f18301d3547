// @vitest-environment happy-dom
// The image viewer as people use it: the request holder's rules, the host's fresh viewer per request and its
// closing on navigation, the keys, the zoom steps, clicks and drags on the stage, swipes, unavailable images and
// deleting.
import { act } from 'react';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from '@tanstack/react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactRootPerTest } from '../../testing/react-root';
import { closeImageViewer, imageViewerRequest, openImageViewer, type ImageViewerRequest, type ViewerImage } from '../../ui/image-viewer-request';
import { byRole, press } from '../../ui/testing/queries';
import { ImageViewer, type ViewerServices } from './image-viewer';
import { ImageViewerHost } from './image-viewer-host';
import { StoreProvider, type StoreContextValue } from '../../workspaces/store-context';

const root = reactRootPerTest();
const BLOB = 'blob:' + 'a'.repeat(64);
const images = (count: number): ViewerImage[] => Array.from({ length: count }, (_, i) => ({ key: 'k' + i, src: 'https://pictures.example/' + i + '.png', alt: 'Picture ' + i }));

beforeEach(() => {
  closeImageViewer();
  // The stage is the window: 1096 by 896, so fit scales are easy to check.
  Object.assign(window, { innerWidth: 1096, innerHeight: 896 });
});
afterEach(() => closeImageViewer());

function services(overrides: Partial<ViewerServices> = {}): ViewerServices & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    resolve: (src, onChange) => {
      onChange(src === BLOB ? { status: 'ready', url: 'blob:http://app/1' } : { status: 'missing' });
      return () => {};
    },
    download: (image) => calls.push('download ' + image.key),
    copy: (image) => calls.push('copy ' + image.key),
    openOriginal: (src) => calls.push('open ' + src),
    ...overrides,
  };
}

function show(request: ImageViewerRequest, given = services(), onClose = vi.fn()) {
  root.render(<ImageViewer request={request} services={given} onClose={onClose} />);
  return { onClose, given };
}

const shownImage = () => document.querySelector<HTMLImageElement>('[data-image-viewer] img');
const content = () => document.querySelector<HTMLElement>('[data-image-viewer]')!;
const stage = () => document.querySelector<HTMLElement>('[data-stage]')!;
const tool = (label: string) => document.querySelector<HTMLButtonElement>(`[role="toolbar"] button[aria-label="${label}"]`);
const scale = () => document.querySelector('[data-scale]')!.textContent;
const counter = () => document.querySelector('[data-counter]')?.textContent?.replace(/\s+/g, ' ');

/** The shown image reports its natural size, as a real load would. */
function load(width: number, height: number) {
  const image = shownImage()!;
  Object.defineProperty(image, 'naturalWidth', { value: width, configurable: true });
  Object.defineProperty(image, 'naturalHeight', { value: height, configurable: true });
  act(() => void image.dispatchEvent(new Event('load')));
}

function pointer(type: 'pointerdown' | 'pointermove' | 'pointerup', target: Element, x: number, y: number, options: { id?: number; kind?: string; time?: number } = {}) {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: options.id ?? 1, pointerType: options.kind ?? 'mouse', button: 0 });
  if (options.time !== undefined) Object.defineProperty(event, 'timeStamp', { value: options.time });
  act(() => void target.dispatchEvent(event));
}

describe('the request holder', () => {
  it.each([
    [7, 2],
    [-2, 0],
    [Number.NaN, 0],
    ['1' as unknown as number, 0],
    [1.9, 1],
  ])('opens index %s of three images at %i', (index, shown) => {
    openImageViewer({ images: images(3), index });
    expect(imageViewerRequest()?.index).toBe(shown);
  });

  it('opens nothing for an empty list', () => {
    openImageViewer({ images: [], index: 0 });
    expect(imageViewerRequest()).toBeNull();
  });
});

describe('zoom', () => {
  it('fits a large photo, then double click goes to 100 % and back to fit', () => {
    show({ images: images(1), index: 0 });
    load(4000, 3000);
    expect(scale()).toBe('25%');
    pointer('pointerdown', stage(), 300, 300, { time: 1000 });
    pointer('pointerup', stage(), 300, 300, { time: 1010 });
    pointer('pointerdown', stage(), 302, 301, { time: 1200 });
    pointer('pointerup', stage(), 302, 301, { time: 1210 });
    expect(scale()).toBe('100%');
    pointer('pointerdown', stage(), 302, 301, { time: 2000 });
    pointer('pointerup', stage(), 302, 301, { time: 2010 });
    pointer('pointerdown', stage(), 302, 301, { time: 2100 });
    pointer('pointerup', stage(), 302, 301, { time: 2110 });
    expect(scale()).toBe('25%');
  });

  it('shows a small image at 100 % and a double click zooms to 200 %', () => {
    show({ images: images(1), index: 0 });
    load(200, 100);
    expect(scale()).toBe('100%');
    pointer('pointerdown', stage(), 10, 10, { time: 0 });
    pointer('pointerup', stage(), 10, 10, { time: 5 });
    pointer('pointerdown', stage(), 10, 10, { time: 300 });
    expect(scale()).toBe('200%');
  });

  it('steps with the keys between 10 % and 800 %', () => {
    show({ images: images(1), index: 0 });
    load(200, 100);
    press(content(), '+');
    expect(scale()).toBe('150%');
    for (let i = 0; i < 10; i++) press(content(), '=');
    expect(scale()).toBe('800%');
    press(content(), '0');
    expect(scale()).toBe('100%');
    for (let i = 0; i < 10; i++) press(content(), '-');
    expect(scale()).toBe('10%');
  });

  it('keeps the zoom tools off until the image’s size is known', () => {
    show({ images: images(1), index: 0 });
    for (const label of ['Fit to screen', 'Zoom out', 'Zoom to 100%', 'Zoom in']) expect(tool(label)!.disabled).toBe(true);
    load(200, 100);
    for (const label of ['Fit to screen', 'Zoom out', 'Zoom to 100%', 'Zoom in']) expect(tool(label)!.disabled).toBe(false);
  });
});

describe('walking and keys', () => {
  it('wraps from the last image to the first and shows the counter', () => {
    show({ images: images(3), index: 2 });
    expect(counter()).toBe('3 / 3');
    press(content(), 'ArrowRight');
    expect(counter()).toBe('1 / 3');
    expect(shownImage()!.alt).toBe('Picture 0');
    press(content(), 'ArrowLeft');
    expect(counter()).toBe('3 / 3');
  });

  it('ignores keys held with Ctrl, and offers no walking for one image', () => {
    show({ images: images(2), index: 0 });
    act(() => void content().dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', ctrlKey: true, bubbles: true })));
    expect(counter()).toBe('1 / 2');
    root.render(null);
    show({ images: images(1), index: 0 });
    expect(tool('Next image')).toBeNull();
  });

  it('closes on Escape', () => {
    const { onClose } = show({ images: images(1), index: 0 });
    press(content(), 'Escape');
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['50 pixels does nothing', -50, '1 / 3'],
    ['80 pixels to the left shows the next image', -80, '2 / 3'],
    ['80 pixels to the right shows the previous one', 80, '3 / 3'],
  ])('a touch swipe at fit of %s', (_name, dx, shown) => {
    show({ images: images(3), index: 0 });
    load(200, 100);
    pointer('pointerdown', stage(), 500, 400, { kind: 'touch', time: 0 });
    pointer('pointermove', stage(), 500 + dx / 2, 400, { kind: 'touch' });
    pointer('pointermove', stage(), 500 + dx, 400, { kind: 'touch' });
    pointer('pointerup', stage(), 500 + dx, 400, { kind: 'touch', time: 100 });
    expect(counter()).toBe(shown);
  });
});

describe('clicks on the stage', () => {
  it('a click on the image keeps the viewer open, a click beside it closes it', () => {
    const { onClose } = show({ images: images(1), index: 0 });
    load(200, 100);
    pointer('pointerdown', shownImage()!, 548, 448, { time: 0 });
    pointer('pointerup', shownImage()!, 548, 448, { time: 10 });
    expect(onClose).not.toHaveBeenCalled();
    pointer('pointerdown', stage(), 20, 20, { time: 5000 });
    pointer('pointerup', stage(), 20, 20, { time: 5010 });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a drag that ends beside the image does not close it', () => {
    const { onClose } = show({ images: images(1), index: 0 });
    load(200, 100);
    pointer('pointerdown', stage(), 20, 20, { time: 0 });
    pointer('pointermove', stage(), 60, 20);
    pointer('pointerup', stage(), 60, 20, { time: 50 });
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('unavailable images and the actions', () => {
  it('an address that answers with an error: "Image unavailable", no download or copy, but the original', () => {
    const { given } = show({ images: images(1), index: 0 });
    act(() => void shownImage()!.dispatchEvent(new Event('error')));
    expect(content().textContent).toContain('Image unavailable');
    expect(tool('Download')!.disabled).toBe(true);
    expect(tool('Copy image')!.disabled).toBe(true);
    act(() => tool('Open original')!.click());
    expect(given.calls).toEqual(['open https://pictures.example/0.png']);
  });

  it('a stored image offers no original, and an unknown source is unavailable', () => {
    show({ images: [{ key: 'b', src: BLOB, alt: '' }, { key: 'x', src: 'file:///etc/passwd', alt: '' }], index: 0 });
    expect(shownImage()!.getAttribute('src')).toBe('blob:http://app/1');
    expect(tool('Open original')).toBeNull();
    press(content(), 'ArrowRight');
    expect(content().textContent).toContain('Image unavailable');
  });

  it('offers no copy where the browser cannot put images on the clipboard', () => {
    show({ images: images(1), index: 0 }, services({ copy: undefined }));
    expect(tool('Copy image')).toBeNull();
  });
});

describe('deleting', () => {
  it('asks with the place’s name, then removes the image and shows the next', async () => {
    const onDelete = vi.fn();
    show({ images: images(2), index: 0, where: 'canvas', onDelete });
    press(content(), 'Delete');
    const dialog = byRole('alertdialog')[0] ?? byRole('dialog').at(-1)!;
    expect(dialog.textContent).toContain('Delete this image?');
    expect(dialog.textContent).toContain('It will be removed from this canvas.');
    await act(async () => [...dialog.querySelectorAll('button')].find((button) => button.textContent === 'Delete')!.click());
    expect(onDelete).toHaveBeenCalledWith('k0');
    expect(counter()).toBeUndefined();
    expect(shownImage()!.alt).toBe('Picture 1');
  });

  it('closes the viewer once the only image was deleted', async () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    show({ images: images(1), index: 0, onDelete: () => order.push('delete') }, services(), onClose);
    act(() => tool('Delete image')!.click());
    const dialog = byRole('dialog').at(-1)!;
    expect(dialog.textContent).toContain('It will be removed from this page.');
    await act(async () => [...dialog.querySelectorAll('button')].find((button) => button.textContent === 'Delete')!.click());
    expect(order).toEqual(['delete', 'close']);
  });

  it('offers no delete without onDelete', () => {
    show({ images: images(1), index: 0 });
    expect(tool('Delete image')).toBeNull();
    press(content(), 'Delete');
    expect(byRole('dialog')).toHaveLength(1);
  });
});

describe('the host', () => {
  async function mountHost() {
    const rootRoute = createRootRoute({ component: () => (<><Outlet /><ImageViewerHost /></>) });
    const page = createRoute({ getParentRoute: () => rootRoute, path: '/p/$id', component: () => null });
    const router = createRouter({ routeTree: rootRoute.addChildren([page]), history: createMemoryHistory({ initialEntries: ['/p/one'] }) });
    await act(() => router.load());
    root.render(
      <StoreProvider value={{ ctx: { store: { getBlob: async () => null } } } as unknown as StoreContextValue}>
        <RouterProvider router={router} />
      </StoreProvider>,
    );
    await act(async () => {});
    return router;
  }

  it('shows each new request in a fresh viewer, even while one is open', async () => {
    await mountHost();
    act(() => openImageViewer({ images: images(3), index: 0 }));
    press(content(), 'ArrowRight');
    expect(counter()).toBe('2 / 3');
    act(() => openImageViewer({ images: images(3), index: 0 }));
    expect(counter()).toBe('1 / 3');
  });

  it('closes when the page’s address changes', async () => {
    const router = await mountHost();
    act(() => openImageViewer({ images: images(1), index: 0 }));
    expect(content()).not.toBeNull();
    await act(() => router.navigate({ to: '/p/$id', params: { id: 'two' } }));
    expect(imageViewerRequest()).toBeNull();
    expect(document.querySelector('[data-image-viewer]')).toBeNull();
  });
});
