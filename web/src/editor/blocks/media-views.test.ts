// @vitest-environment happy-dom
import type { Node as PMNode } from '@tiptap/pm/model';
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bookmark, callout, doc, file, img, p } from '../schema/test-notation';
import { createEditorState } from '../core/create-editor';
import { setHostReadOnly } from '../core/read-only';
import type { BlobView, EditorCallbacks, FileStatus, PageFileCallbacks } from '../core/editor-context';
import { closeImageViewer, imageViewerRequest } from '../../ui/image-viewer-request';
vi.mock('../../ui/icon-set-data', async () => ({ ICON_SHAPES: (await import('../../ui/testing/icon-shapes')).FEW_ICON_SHAPES }));

Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });

const HASH = 'e'.repeat(64);
let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  document.body.replaceChildren();
});

function mount(block: PMNode, callbacks: EditorCallbacks = {}) {
  const state = createEditorState(doc(block), { callbacks });
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state });
  const v = view;
  const attrs = () => {
    let found: Record<string, unknown> = {};
    v.state.doc.descendants((node) => {
      if (node.type === block.child(0).type) found = node.attrs;
    });
    return found;
  };
  const q = <T extends Element = HTMLElement>(selector: string) => v.dom.querySelector<T>(selector);
  const byText = (text: string) => [...v.dom.querySelectorAll<HTMLElement>('button')].find((control) => control.textContent === text);
  return { view: v, attrs, q, byText };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A fake of the page's file services whose loads and states the test sets. */
function fakeFiles(overrides: Partial<PageFileCallbacks> = {}) {
  const loads = new Map<string, (shown: BlobView) => void>();
  const states = new Map<string, (status: FileStatus) => void>();
  const files: PageFileCallbacks = {
    watchBlob: (src, _target, onChange) => {
      loads.set(src, onChange);
      onChange({ status: 'loading' });
      return { retry: vi.fn(), stop: vi.fn() };
    },
    fileState: (src, onChange) => {
      states.set(src, onChange);
      return () => states.delete(src);
    },
    openFile: vi.fn(async () => undefined),
    removeLocalFile: vi.fn(async () => undefined),
    retryUpload: vi.fn(),
    openSyncSettings: vi.fn(),
    ...overrides,
  };
  return { files, loads, states };
}

describe('an empty image block', () => {
  it('reads "No image" when read-only and offers no upload where pictures cannot be stored', () => {
    const shown = mount(img({}));
    expect(shown.byText('Choose an image')).toBeUndefined();
    expect(shown.byText('Link')).toBeDefined();
    shown.view.dispatch(setHostReadOnly(shown.view.state.tr, true));
    expect(shown.q('.media-empty')?.textContent).toBe('No image');
  });

  it.each([
    ['http://intranet/x', "Enter a valid web address (https://…).", ''],
    ['ftp://e.com/a.png', "Enter a valid web address (https://…).", ''],
    ['http://localhost/a.png', '', 'http://localhost/a.png'],
    ['https://e.com/a.png', '', 'https://e.com/a.png'],
  ])('embeds the link %s only when it is a web address', (address, error, src) => {
    const shown = mount(img({}));
    shown.byText('Link')!.click();
    const field = shown.q<HTMLInputElement>('input[aria-label="Image link"]')!;
    expect(field.placeholder).toBe('Paste an image link…');
    field.value = address;
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(shown.attrs().src).toBe(src);
    expect(shown.q('[role="alert"]')?.textContent ?? '').toBe(error);
  });

  it('goes back from the link field on Escape', () => {
    const shown = mount(img({}));
    shown.byText('Link')!.click();
    shown.q('input[aria-label="Image link"]')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(shown.q('input[aria-label="Image link"]')).toBeNull();
    expect(shown.byText('Link')).toBeDefined();
  });

  it('stores a chosen picture with its name, without extension, as alt text', async () => {
    let finish: (value: { src: string }) => void = () => {};
    const uploadImage = vi.fn(() => new Promise<{ src: string }>((resolve) => (finish = resolve)));
    const shown = mount(img({}), { uploadImage });
    const input = shown.q<HTMLInputElement>('input[type="file"][aria-label="Choose an image"]')!;
    Object.defineProperty(input, 'files', { value: [new File(['x'], 'Holiday photo.jpeg', { type: 'image/jpeg' })], configurable: true });
    input.dispatchEvent(new Event('change'));
    expect(shown.q('.media-empty-title')?.textContent).toBe('Adding image…');
    finish({ src: 'blob:' + HASH });
    await flush();
    expect(shown.attrs()).toMatchObject({ src: 'blob:' + HASH, alt: 'Holiday photo' });
  });

  it.each([
    ['the preparation sentence', new Error('Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.'), 'Unsupported file type. Use a JPEG, PNG, WebP, GIF or AVIF image.'],
    ['its own text without one', new Error(''), 'The image could not be added.'],
  ])('shows %s when storing fails', async (_case, error, text) => {
    const shown = mount(img({}), { uploadImage: () => Promise.reject(error) });
    const input = shown.q<HTMLInputElement>('input[aria-label="Choose an image"]')!;
    Object.defineProperty(input, 'files', { value: [new File(['x'], 'a.txt')], configurable: true });
    input.dispatchEvent(new Event('change'));
    await flush();
    expect(shown.q('[role="alert"]')?.textContent).toBe(text);
    expect(shown.attrs().src).toBe('');
  });
});

describe('a paste the webview hands no data', () => {
  const blankPaste = () => {
    const event = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'clipboardData', { value: { files: [], types: [], items: [], getData: () => '' } });
    return event;
  };

  it('takes the picture on the system clipboard from the host', async () => {
    const picture = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'image.png', { type: 'image/png' });
    const uploadImage = vi.fn(async () => ({ src: 'blob:' + HASH }));
    const shown = mount(p('x'), { clipboardImage: async () => picture, uploadImage });
    shown.view.dom.dispatchEvent(blankPaste());
    await flush();
    await flush();
    expect(uploadImage).toHaveBeenCalledWith(picture);
    expect(shown.view.state.doc.textContent).toBe('x');
    let src = '';
    shown.view.state.doc.descendants((node) => void (node.type.name === 'image' && (src = String(node.attrs.src))));
    expect(src).toBe('blob:' + HASH);
  });

  it('leaves the page as it is when the clipboard holds no picture', async () => {
    const uploadImage = vi.fn();
    const shown = mount(p('x'), { clipboardImage: async () => null, uploadImage });
    const before = shown.view.state.doc;
    shown.view.dom.dispatchEvent(blankPaste());
    await flush();
    expect(uploadImage).not.toHaveBeenCalled();
    expect(shown.view.state.doc.eq(before)).toBe(true);
  });
});

describe('an image block with a picture', () => {
  it('follows the states of a stored picture', () => {
    const { files, loads } = fakeFiles();
    const shown = mount(img({ src: 'blob:' + HASH }), { files });
    const status = () => shown.q('.media-status')!.textContent;
    expect(status()).toBe('Loading image…');
    loads.get('blob:' + HASH)!({ status: 'missing' });
    expect(status()).toBe('Waiting for this file from another device');
    loads.get('blob:' + HASH)!({ status: 'error' });
    expect(status()).toContain("Couldn't load this file");
    expect(shown.byText('Try again')).toBeDefined();
    loads.get('blob:' + HASH)!({ status: 'ready', url: 'blob:http://app/1' });
    expect(shown.q<HTMLImageElement>('img.media-image')?.getAttribute('src')).toBe('blob:http://app/1');
  });

  it('loads a web picture without a referrer and shows a text when it fails', () => {
    const shown = mount(img({ src: 'http://e.com/a.png' }));
    const image = shown.q<HTMLImageElement>('img.media-image')!;
    expect(image.referrerPolicy).toBe('no-referrer');
    image.dispatchEvent(new Event('error'));
    expect(shown.q('img.media-image')).toBeNull();
    expect(shown.q('.media-status')?.textContent).toBe('Image unavailable');
  });

  it('offers "Open link" beside the notice when another site keeps its picture, and opens it only when asked', async () => {
    const refused = vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('blocked'));
    const notices: { text: string; action?: { label: string; run(): void } }[] = [];
    const openLink = vi.fn();
    const shown = mount(img({ src: 'https://e.com/a.png' }), {
      saveFile: vi.fn(async () => undefined),
      openLink,
      onNotice: (text, action) => notices.push({ text, action }),
    });
    shown.q('button[aria-label="Save image"]')!.click();
    await vi.waitFor(() => expect(notices).toHaveLength(1));
    refused.mockRestore();
    expect(notices[0].text).toBe("This image is a link to another site and can't be saved from here.");
    expect(notices[0].action?.label).toBe('Open link');
    expect(openLink).not.toHaveBeenCalled();
    notices[0].action!.run();
    expect(openLink).toHaveBeenCalledWith('https://e.com/a.png');
  });

  it.each([
    [null, 'ArrowLeft', 95],
    [50, 'ArrowRight', 55],
    [22, 'ArrowLeft', 20],
    [97, 'ArrowRight', null],
  ])('a handle moves width %s by %s to %s, one undo step', (width, key, next) => {
    const shown = mount(img({ src: 'https://e.com/a.png', width }));
    shown.q('.media-handle-right')!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    expect(shown.attrs().width).toBe(next);
  });

  it('keeps the caption typed below, and shows it alone when read-only', () => {
    const shown = mount(img({ src: 'https://e.com/a.png' }));
    const field = shown.q<HTMLInputElement>('input[aria-label="Image caption"]')!;
    expect(field.placeholder).toBe('Add a caption');
    field.value = 'A lake';
    field.dispatchEvent(new Event('change'));
    expect(shown.attrs().caption).toBe('A lake');
    shown.view.dispatch(setHostReadOnly(shown.view.state.tr, true));
    expect(shown.q('input[aria-label="Image caption"]')).toBeNull();
    expect(shown.q('figcaption')?.textContent).toBe('A lake');
    expect(shown.q('.media-handle')).toBeNull();
  });
});

describe('an image opened in the viewer', () => {
  afterEach(() => closeImageViewer());

  function mountPage(editable: boolean) {
    const page = doc(img({ src: 'https://e.com/1.png', alt: 'first' }), p('between'), img({ src: 'ftp://e.com/x.png' }), img({ src: 'blob:' + HASH, alt: 'stored' }), img({ src: 'HTTPS://E.COM/3.PNG' }));
    const state = createEditorState(page, { callbacks: { files: fakeFiles().files } });
    view = new EditorView(document.body.appendChild(document.createElement('div')), { state });
    if (!editable) view.dispatch(setHostReadOnly(view.state.tr, true));
    return view;
  }

  it('hands the viewer every picture of the page in document order, at the clicked one', () => {
    const shown = mountPage(true);
    // The stored picture is still loading, so the second drawn picture is the last image.
    shown.dom.querySelectorAll<HTMLImageElement>('img.media-image')[1].click();
    const request = imageViewerRequest()!;
    expect(request.images.map((image) => [image.src, image.alt])).toEqual([
      ['https://e.com/1.png', 'first'],
      ['blob:' + HASH, 'stored'],
      ['HTTPS://E.COM/3.PNG', ''],
    ]);
    expect(request.index).toBe(2);
    const ids: string[] = [];
    shown.state.doc.descendants((node) => void (node.type.name === 'blockContainer' && node.child(0).type.name === 'image' && ids.push(node.attrs.id)));
    expect(request.images.map((image) => image.key)).toEqual([ids[0], ids[2], ids[3]]);
  });

  it('lets the viewer delete an image only while the page is editable', () => {
    const shown = mountPage(true);
    shown.dom.querySelector<HTMLImageElement>('img.media-image')!.click();
    const request = imageViewerRequest()!;
    request.onDelete!(request.images[0].key);
    const left: string[] = [];
    shown.state.doc.descendants((node) => void (node.type.name === 'image' && left.push(node.attrs.src)));
    expect(left).toEqual(['ftp://e.com/x.png', 'blob:' + HASH, 'HTTPS://E.COM/3.PNG']);
    shown.destroy();
    view = null;
    mountPage(false).dom.querySelector<HTMLImageElement>('img.media-image')!.click();
    expect(imageViewerRequest()?.onDelete).toBeUndefined();
  });
});

describe('an attachment block', () => {
  it('reads "No file" where files cannot be stored', () => {
    expect(mount(file({})).q('.media-empty')?.textContent).toBe('No file');
  });

  it('stores a chosen file with its name, size and type', async () => {
    const uploadFile = vi.fn(async () => ({ src: 'blob:' + HASH, name: 'report.pdf', size: 2048, mime: 'application/pdf' }));
    const shown = mount(file({}), { uploadFile });
    expect(shown.q('.media-empty-title')?.textContent).toBe('Attach a file');
    const input = shown.q<HTMLInputElement>('input[aria-label="Choose a file"]')!;
    Object.defineProperty(input, 'files', { value: [new File(['%PDF'], 'report.pdf')], configurable: true });
    input.dispatchEvent(new Event('change'));
    await flush();
    expect(shown.attrs()).toMatchObject({ src: 'blob:' + HASH, name: 'report.pdf', size: 2048, mime: 'application/pdf' });
  });

  it('shows its file state and carries out its actions', async () => {
    const { files, states } = fakeFiles();
    const notices: string[] = [];
    const shown = mount(file({ src: 'blob:' + HASH, name: 'a.pdf', size: 10, mime: 'application/pdf' }), { files, onNotice: (text) => notices.push(text) });
    const set = (status: Partial<FileStatus>) => states.get('blob:' + HASH)!({ local: true, upload: { kind: 'none' }, onServer: null, canRemoveLocal: false, ...status });
    set({ upload: { kind: 'failed' }, uploadMessage: 'Refused by the server' });
    expect(shown.q('.media-file-state')?.textContent).toBe('Refused by the server');
    shown.byText('Retry')!.click();
    shown.byText('Settings')!.click();
    expect(files.retryUpload).toHaveBeenCalledWith('blob:' + HASH);
    expect(files.openSyncSettings).toHaveBeenCalled();
    set({ onServer: true, canRemoveLocal: true });
    expect(shown.q('.media-file-state')?.textContent).toBe('On this device');
    (files.removeLocalFile as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('busy'));
    shown.byText('Remove from this device')!.click();
    await flush();
    expect(files.removeLocalFile).toHaveBeenCalledWith('blob:' + HASH);
    expect(notices).toEqual(['The file could not be removed from this device.']);
  });

  it('plays a playable file in place and closes the player', async () => {
    const { files } = fakeFiles({ openFile: vi.fn(async () => ({ playUrl: 'blob:http://app/a', type: 'audio/wav' })) });
    const shown = mount(file({ src: 'blob:' + HASH, name: 'tone.wav', size: 10, mime: 'audio/wav' }), { files });
    shown.q<HTMLButtonElement>('.media-file-name')!.click();
    await flush();
    expect(files.openFile).toHaveBeenCalledWith('blob:' + HASH, 'tone.wav', 'play');
    expect(shown.q('audio source')?.getAttribute('src')).toBe('blob:http://app/a');
    shown.q('audio')!.dispatchEvent(new Event('error'));
    expect(shown.q('.media-player')?.textContent).toContain("Can't play this file here. Download it instead.");
    shown.byText('Close player')!.click();
    expect(shown.q('.media-player')).toBeNull();
  });

  it('saves any other file under its name', async () => {
    const { files } = fakeFiles();
    const shown = mount(file({ src: 'blob:' + HASH, name: 'report.pdf', size: 10, mime: 'application/pdf' }), { files });
    shown.q<HTMLButtonElement>('.media-file-name')!.click();
    await flush();
    expect(files.openFile).toHaveBeenCalledWith('blob:' + HASH, 'report.pdf', 'open');
  });
});

describe('a bookmark block', () => {
  it.each([
    ['its title', { title: 'Example', description: 'About' }, 'Example'],
    ['its host without "www." when it has no title', {}, 'example.com'],
  ])('shows %s', (_case, stored, title) => {
    const shown = mount(bookmark('https://www.example.com/a', stored));
    expect(shown.q('.media-bookmark-title')?.textContent).toBe(title);
    expect(shown.q<HTMLAnchorElement>('a.media-bookmark')?.rel).toBe('noopener noreferrer');
  });

  it('refuses a link without a dotted host', () => {
    const shown = mount(bookmark(''));
    const field = shown.q<HTMLInputElement>('input[aria-label="Bookmark link"]')!;
    expect(field.placeholder).toBe('Paste a link to bookmark…');
    field.value = 'http://intranet/page';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(shown.attrs().url).toBe('');
    expect(shown.q('[role="alert"]')?.textContent).toBe('Enter a valid web address (https://…).');
  });

  it('asks for a preview on "Refresh preview" and shows it', async () => {
    let answer: (preview: unknown) => void = () => {};
    const fetchPreview = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const linkPreview = { available: () => true, fetch: fetchPreview } as unknown as EditorCallbacks['linkPreview'];
    const shown = mount(bookmark('https://example.com', { title: 'Old' }), { linkPreview });
    shown.byText('Refresh preview')!.click();
    expect(shown.q('.media-bookmark-title')?.textContent).toBe('Loading preview…');
    answer({ title: 'New', description: 'd', image: null, favicon: null });
    await flush();
    expect(shown.attrs()).toMatchObject({ title: 'New', description: 'd' });
    expect(fetchPreview).toHaveBeenCalledWith('https://example.com', expect.any(AbortSignal));
  });

  it('clears what it showed of an old address when given a new one, then asks for its preview', async () => {
    const fetchPreview = vi.fn(async () => ({ title: 'Fresh', description: null, image: null, favicon: null }));
    const linkPreview = { available: () => true, fetch: fetchPreview } as unknown as EditorCallbacks['linkPreview'];
    const stale = { title: 'Old', description: 'old', image: 'https://old.com/i.png', favicon: 'https://old.com/f.ico' };
    const shown = mount(bookmark('', stale), { linkPreview });
    const field = shown.q<HTMLInputElement>('input[aria-label="Bookmark link"]')!;
    field.value = 'https://new.example.org/post';
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    expect(shown.attrs()).toMatchObject({ url: 'https://new.example.org/post', title: null, description: null, image: null, favicon: null });
    await flush();
    expect(shown.attrs()).toMatchObject({ title: 'Fresh' });
  });

  it('offers no preview when previews are not available', () => {
    const linkPreview = { available: () => false, fetch: vi.fn() } as unknown as EditorCallbacks['linkPreview'];
    const shown = mount(bookmark('https://example.com'), { linkPreview });
    expect(shown.byText('Refresh preview')).toBeUndefined();
  });
});

describe('a callout icon', () => {
  it.each([
    ['an emoji', '🔥', 'emoji'],
    ['an icon of the set', 'lucide:flame', 'lucide'],
    ['none', '', 'none'],
  ])('is a "Change callout icon" button holding %s while editable', (_case, icon, kind) => {
    const shown = mount(callout(icon, 'blue', 'Hot'));
    const control = shown.q('button[aria-label="Change callout icon"]');
    expect(control).not.toBeNull();
    expect(control!.querySelector('[data-icon-kind]')?.getAttribute('data-icon-kind')).toBe(kind);
    expect(shown.q('.callout-text')?.textContent).toBe('Hot');
  });

  it('shows only an icon it has when read-only', () => {
    const shown = mount(callout('', 'blue', 'x'));
    shown.view.dispatch(setHostReadOnly(shown.view.state.tr, true));
    expect(shown.q('button[aria-label="Change callout icon"]')).toBeNull();
    expect(shown.q<HTMLElement>('.callout-icon')!.hidden).toBe(true);
  });
});
