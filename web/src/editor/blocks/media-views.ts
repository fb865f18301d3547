// The views of image, attachment and bookmark blocks: their empty states with the ways to fill them, the stored
// picture or file as the page's file services load it, and their actions. Every change of a block is one
// transaction, so one undo step.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import { isBlobRef } from '../../model/blob-ref';
import { isPlayableType } from '../../files/sniff-mime';
import { formatByteSize } from '../../ui/byte-size';
import type { BlobView, EditorCallbacks, FileStatus } from '../core/editor-context';
import { isWebUrl, safeImageSource } from '../schema/urls';
import { writeAttrs } from '../schema/attributes';
import { BLOCK_TYPES } from '../schema/schema';
import { copyImage, IMAGE_UNAVAILABLE, OPEN_LINK, saveImage, type ImageOutcome, type ImageReadDeps } from './image-actions';
import { openImageViewer, type ViewerImage } from '../../ui/image-viewer-request';
import { deleteRun } from '../core/block-run';
import { allBlocks } from '../schema/walk';
import {
  altFromFileName,
  arrowWidth,
  bookmarkHost,
  draggedWidth,
  FILE_ACTION_LABELS,
  fileStateView,
  INVALID_ADDRESS,
  isTypedWebAddress,
  shownWidth,
} from './media-rules';

export const IMAGE_ADD_FAILED = 'The image could not be added.';
export const FILE_ADD_FAILED = 'The file could not be added.';
export const WAITING_FOR_FILE = 'Waiting for this file from another device';
export const LOAD_FAILED = "Couldn't load this file";
export const CANT_PLAY = "Can't play this file here. Download it instead.";
export const REMOVE_LOCAL_FAILED = 'The file could not be removed from this device.';
export const TOO_MANY_PREVIEWS = 'Too many previews, try again in a minute';

type Attrs = Record<string, unknown>;

// Attributes of the view's own state, beside those of the block.
const LOCAL_DATA = new Set(['data-content-type', 'data-state', 'data-dropping']);

function el<K extends keyof HTMLElementTagNameMap>(owner: Document, tag: K, props: Partial<HTMLElementTagNameMap[K]> & { className?: string } = {}, ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const element = owner.createElement(tag);
  Object.assign(element, props);
  for (const child of children) element.append(child);
  return element;
}

function button(owner: Document, label: string, onClick: () => void, className = 'media-button'): HTMLButtonElement {
  const element = el(owner, 'button', { type: 'button', className, textContent: label });
  element.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    onClick();
  });
  return element;
}

function alertOf(owner: Document, text: string): HTMLElement {
  const alert = el(owner, 'div', { className: 'media-error', textContent: text });
  alert.setAttribute('role', 'alert');
  return alert;
}

const errorText = (error: unknown, fallback: string): string => (error instanceof Error && error.message.trim() !== '' ? error.message : fallback);

/** What every media view shares: its block, the editor, and setting attributes in one step. */
abstract class MediaView implements NodeView {
  readonly dom: HTMLElement;
  protected readonly owner: Document;
  private cleanups: (() => void)[] = [];

  constructor(
    protected node: PMNode,
    protected readonly view: EditorView,
    protected readonly getPos: () => number | undefined,
    protected readonly callbacks: EditorCallbacks,
  ) {
    this.owner = view.dom.ownerDocument;
    this.dom = el(this.owner, 'div', { className: 'media-block' });
    this.dom.dataset.contentType = node.type.name;
    this.dom.contentEditable = 'false';
    this.syncAttrs();
  }

  /** The block's attributes in their "data-*" form, as the stored HTML has them. */
  private syncAttrs(): void {
    const written = writeAttrs(BLOCK_TYPES[this.node.type.name].attrs, this.node.attrs);
    if (written['data-src'] && !safeImageSource(written['data-src'])) delete written['data-src'];
    for (const name of this.dom.getAttributeNames()) {
      if (name.startsWith('data-') && !(name in written) && !LOCAL_DATA.has(name)) this.dom.removeAttribute(name);
    }
    for (const [name, value] of Object.entries(written)) this.dom.setAttribute(name, value);
  }

  protected get attrs(): Attrs {
    return this.node.attrs;
  }

  protected get editable(): boolean {
    return this.view.editable;
  }

  protected setAttrs(patch: Attrs): void {
    const pos = this.getPos();
    if (pos === undefined || this.view.isDestroyed) return;
    const current = this.view.state.doc.nodeAt(pos);
    if (!current || current.type !== this.node.type) return;
    if (Object.entries(patch).every(([key, value]) => current.attrs[key] === value)) return;
    this.view.dispatch(this.view.state.tr.setNodeMarkup(pos, undefined, { ...current.attrs, ...patch }));
  }

  protected onCleanup(cleanup: () => void): void {
    this.cleanups.push(cleanup);
  }

  protected notice(text: string): void {
    this.callbacks.onNotice?.(text);
  }

  /** Draws the block afresh for its current attributes and the editor's editability. */
  protected redraw(): void {
    this.cleanups.splice(0).forEach((cleanup) => cleanup());
    this.dom.replaceChildren();
    this.draw();
  }

  /** The attribute whose emptiness decides between the empty block and the filled one. */
  protected abstract readonly filledBy: 'src' | 'url';
  protected abstract drawEmpty(): void;
  protected abstract drawFilled(value: string): void;

  protected draw(): void {
    const value = String(this.attrs[this.filledBy] ?? '');
    this.dom.dataset.state = value === '' ? 'empty' : 'filled';
    if (value === '') this.drawEmpty();
    else this.drawFilled(value);
  }

  /** The stored picture for reading its bytes: the address the file services give, read once. */
  protected readDeps(): ImageReadDeps {
    const files = this.callbacks.files;
    const resolve = this.callbacks.resolveBlobUrl;
    return {
      readStored: (src) =>
        new Promise<string | null>((done, fail) => {
          if (files) {
            const watch = files.watchBlob(src, null, (shown) => {
              if (shown.status === 'loading') return;
              queueMicrotask(() => watch.stop());
              if (shown.status === 'ready') done(shown.url);
              else if (shown.status === 'missing') done(null);
              else fail(new Error(LOAD_FAILED));
            });
          } else if (resolve) {
            resolve(src).then(done, fail);
          } else {
            done(null);
          }
        }).then(async (url) => (url ? (await fetch(url)).blob() : null)),
    };
  }

  /** Loads a stored picture into the image, with the loading, missing and error states; returns the stop. */
  protected showStored(src: string, target: HTMLElement, image: HTMLImageElement, onState: (view: BlobView) => void): { stop(): void; retry(): void } {
    const files = this.callbacks.files;
    if (files) {
      const watch = files.watchBlob(src, target, (shown) => {
        if (shown.status === 'ready') image.src = shown.url;
        onState(shown);
      });
      return watch;
    }
    const resolve = this.callbacks.resolveBlobUrl;
    if (!resolve) {
      onState({ status: 'error' });
      return { stop: () => {}, retry: () => {} };
    }
    let live = true;
    onState({ status: 'loading' });
    resolve(src).then(
      (url) => {
        if (!live) return;
        if (url) image.src = url;
        onState(url ? { status: 'ready', url } : { status: 'missing' });
      },
      () => live && onState({ status: 'error' }),
    );
    return { stop: () => void (live = false), retry: () => this.redraw() };
  }

  update(next: PMNode): boolean {
    if (next.type !== this.node.type) return false;
    const changed = !next.sameMarkup(this.node);
    this.node = next;
    if (changed) {
      this.syncAttrs();
      this.redraw();
    }
    return true;
  }

  /** The editor's editability changed. */
  refresh(): void {
    this.redraw();
  }

  stopEvent(event: Event): boolean {
    // Drags of the block itself stay the editor's; everything inside the view is the view's.
    if (event.type === 'dragstart' || event.type === 'drop' || event.type === 'dragover') return this.dom.dataset.dropping === 'true';
    const target = event.target;
    return target instanceof Element && target !== this.dom && !!target.closest('button, input, textarea, audio, video, a, .media-handle');
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.cleanups.splice(0).forEach((cleanup) => cleanup());
  }
}

/** A file picker behind a button, for images or any file. */
function filePicker(owner: Document, label: string, accept: string, onFile: (file: File) => void): HTMLElement {
  const input = el(owner, 'input', { type: 'file', accept, className: 'media-file-input' });
  input.setAttribute('aria-label', label);
  // The button before it is what people and assistive technology use.
  input.setAttribute('aria-hidden', 'true');
  input.tabIndex = -1;
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    input.value = '';
    if (file) onFile(file);
  });
  const trigger = button(owner, label, () => input.click());
  return el(owner, 'span', { className: 'media-picker' }, trigger, input);
}

export class ImageView extends MediaView {
  private working = false;
  private error = '';
  private mode: 'choose' | 'link' = 'choose';

  constructor(node: PMNode, view: EditorView, getPos: () => number | undefined, callbacks: EditorCallbacks) {
    super(node, view, getPos, callbacks);
    this.draw();
  }

  protected readonly filledBy = 'src';

  protected drawEmpty(): void {
    const owner = this.owner;
    if (!this.editable) {
      this.dom.append(el(owner, 'div', { className: 'media-empty', textContent: 'No image' }));
      return;
    }
    const panel = el(owner, 'div', { className: 'media-empty' });
    panel.append(el(owner, 'div', { className: 'media-empty-title', textContent: this.working ? 'Adding image…' : 'Add an image' }));
    const canStore = !!this.callbacks.uploadImage;
    if (this.mode === 'link') {
      const field = el(owner, 'input', { type: 'url', placeholder: 'Paste an image link…', className: 'media-field' });
      field.setAttribute('aria-label', 'Image link');
      const embed = () => {
        const address = field.value.trim();
        if (!isTypedWebAddress(address)) return this.fail(INVALID_ADDRESS);
        this.error = '';
        this.mode = 'choose';
        this.setAttrs({ src: address });
      };
      field.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          embed();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          this.mode = 'choose';
          this.error = '';
          this.redraw();
        }
      });
      panel.append(el(owner, 'div', { className: 'media-row' }, field, button(owner, 'Embed', embed)));
      queueMicrotask(() => field.isConnected && field.focus());
    } else if (!this.working) {
      const row = el(owner, 'div', { className: 'media-row' });
      if (canStore) row.append(filePicker(owner, 'Choose an image', 'image/*', (file) => void this.upload(file)));
      row.append(
        button(owner, 'Link', () => {
          this.mode = 'link';
          this.error = '';
          this.redraw();
        }),
      );
      panel.append(row);
      if (canStore) this.acceptDrops(panel);
    }
    if (this.error) panel.append(alertOf(owner, this.error));
    this.dom.append(panel);
  }

  /** Drop and paste of a picture onto the empty block. */
  private acceptDrops(panel: HTMLElement): void {
    const imageOf = (list: DataTransfer | null) => [...(list?.files ?? [])].find((file) => file.type.startsWith('image/')) ?? list?.files?.[0];
    panel.tabIndex = 0;
    panel.addEventListener('dragover', (event) => {
      if (!event.dataTransfer?.types.includes('Files')) return;
      event.preventDefault();
      this.dom.dataset.dropping = 'true';
    });
    panel.addEventListener('dragleave', () => delete this.dom.dataset.dropping);
    panel.addEventListener('drop', (event) => {
      delete this.dom.dataset.dropping;
      const file = imageOf(event.dataTransfer);
      if (!file) return;
      event.preventDefault();
      event.stopPropagation();
      void this.upload(file);
    });
    panel.addEventListener('paste', (event) => {
      const file = imageOf(event.clipboardData);
      if (!file) return;
      event.preventDefault();
      event.stopPropagation();
      void this.upload(file);
    });
  }

  private fail(text: string): void {
    this.error = text;
    this.redraw();
  }

  private async upload(file: File): Promise<void> {
    const uploadImage = this.callbacks.uploadImage;
    if (!uploadImage || this.working) return;
    this.working = true;
    this.error = '';
    this.redraw();
    try {
      const stored = await uploadImage(file);
      this.working = false;
      const alt = String(this.attrs.alt ?? '');
      this.setAttrs({ src: stored.src, alt: alt !== '' ? alt : altFromFileName(file.name) });
      this.redraw();
    } catch (error) {
      this.working = false;
      this.fail(errorText(error, IMAGE_ADD_FAILED));
    }
  }

  protected drawFilled(src: string): void {
    const owner = this.owner;
    const figure = el(owner, 'figure', { className: 'media-figure' });
    figure.style.width = `${shownWidth(this.attrs.width)}%`;
    const frame = el(owner, 'div', { className: 'media-frame' });
    const image = el(owner, 'img', { alt: String(this.attrs.alt ?? ''), className: 'media-image', draggable: false });
    // A picture without a width of its own is shown at its natural size, at most the column's.
    if (this.attrs.width !== null && this.attrs.width !== undefined) image.style.width = '100%';
    const status = el(owner, 'div', { className: 'media-status' });
    const unavailable = () => {
      image.remove();
      status.replaceChildren(IMAGE_UNAVAILABLE);
      status.dataset.state = 'unavailable';
    };
    if (isBlobRef(src)) {
      frame.append(status);
      const load = this.showStored(src, frame, image, (shown) => {
        status.dataset.state = shown.status;
        if (shown.status === 'ready') {
          status.replaceChildren();
          if (!image.isConnected) frame.prepend(image);
          return;
        }
        image.remove();
        if (shown.status === 'loading') status.replaceChildren('Loading image…');
        else if (shown.status === 'missing') status.replaceChildren(WAITING_FOR_FILE);
        else status.replaceChildren(LOAD_FAILED, ' ', button(owner, 'Try again', () => load.retry()));
      });
      this.onCleanup(() => load.stop());
    } else if (isWebUrl(src)) {
      // Pictures of other sites never learn which page shows them; a failed one shows a text, not a broken image.
      image.referrerPolicy = 'no-referrer';
      image.addEventListener('error', unavailable);
      image.src = src;
      frame.append(image, status);
    } else {
      frame.append(status);
      unavailable();
    }
    image.addEventListener('click', () => this.openViewer(image));
    figure.append(frame);
    if (this.editable) this.addHandles(figure, frame);
    figure.append(this.toolbar(src));
    this.addCaption(figure);
    this.dom.append(figure);
  }

  private toolbar(src: string): HTMLElement {
    const owner = this.owner;
    const bar = el(owner, 'div', { className: 'media-toolbar' });
    // Symbols drawn by the style sheet: the block's text stays its caption alone.
    const action = (label: string, glyph: string, run: () => void) => {
      const control = button(owner, '', run);
      control.setAttribute('aria-label', label);
      control.title = label;
      control.dataset.glyph = glyph;
      return control;
    };
    bar.append(action('Save image', '⤓', () => void this.save(src)), action('Copy image', '⧉', () => void this.copy(src)));
    return bar;
  }

  private report(outcome: ImageOutcome): void {
    const { openLink, onNotice } = this.callbacks;
    // The other site is opened only when the person asks for it.
    if (!outcome.ok && outcome.openLink && openLink) {
      const url = outcome.openLink;
      onNotice?.(outcome.text, { label: OPEN_LINK, run: () => openLink(url) });
    } else if (outcome.text) this.notice(outcome.text);
  }

  private async save(src: string): Promise<void> {
    const saveFile = this.callbacks.saveFile;
    if (!saveFile) return;
    this.report(await saveImage({ src, alt: String(this.attrs.alt ?? '') }, { ...this.readDeps(), save: (blob, name) => saveFile(blob, name) }));
  }

  private async copy(src: string): Promise<void> {
    this.report(await copyImage(src, this.readDeps()));
  }

  /** Opens the viewer on every image of the page that has a picture to show, at this one. */
  private openViewer(image: HTMLImageElement): void {
    if (!image.src || !image.isConnected) return;
    const pos = this.getPos();
    if (pos === undefined || this.view.isDestroyed) return;
    const own = this.view.state.doc.resolve(pos).parent.attrs.id as string | null;
    const images: ViewerImage[] = [];
    for (const { container, block } of allBlocks(this.view.state.doc)) {
      const src = String(block.attrs.src ?? '');
      if (block.type.name !== 'image' || typeof container.attrs.id !== 'string' || !(isBlobRef(src) || isWebUrl(src))) continue;
      images.push({ key: container.attrs.id, src, alt: String(block.attrs.alt ?? '') });
    }
    const view = this.view;
    openImageViewer({
      images,
      index: images.findIndex((entry) => entry.key === own),
      ...(this.editable ? { onDelete: (key: string) => deleteImageBlock(view, key) } : {}),
    });
  }

  private addHandles(figure: HTMLElement, frame: HTMLElement): void {
    for (const side of ['left', 'right'] as const) {
      const handle = el(this.owner, 'div', { className: `media-handle media-handle-${side}`, tabIndex: 0 });
      handle.setAttribute('role', 'slider');
      handle.setAttribute('aria-label', side === 'left' ? 'Resize image from the left' : 'Resize image from the right');
      handle.setAttribute('aria-valuemin', '20');
      handle.setAttribute('aria-valuemax', '100');
      handle.setAttribute('aria-valuenow', String(shownWidth(this.attrs.width)));
      handle.addEventListener('keydown', (event) => {
        const next = arrowWidth(this.attrs.width, event.key);
        if (next === undefined) return;
        event.preventDefault();
        event.stopPropagation();
        this.setAttrs({ width: next });
        // The redraw makes new handles: the keyboard stays on this side's.
        queueMicrotask(() => this.dom.querySelector<HTMLElement>(`.media-handle-${side}`)?.focus());
      });
      handle.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        event.stopPropagation();
        const startX = event.clientX;
        const start = shownWidth(this.attrs.width);
        const column = this.dom.parentElement?.clientWidth || this.dom.clientWidth || this.view.dom.clientWidth;
        let width: number | null = start;
        handle.setPointerCapture?.(event.pointerId);
        const move = (moved: PointerEvent) => {
          width = draggedWidth(start, moved.clientX - startX, column, side);
          figure.style.width = `${width ?? 100}%`;
        };
        const up = () => {
          handle.removeEventListener('pointermove', move);
          handle.removeEventListener('pointerup', up);
          handle.removeEventListener('pointercancel', up);
          this.setAttrs({ width });
        };
        handle.addEventListener('pointermove', move);
        handle.addEventListener('pointerup', up);
        handle.addEventListener('pointercancel', up);
      });
      frame.append(handle);
    }
  }

  private addCaption(figure: HTMLElement): void {
    const caption = String(this.attrs.caption ?? '');
    if (!this.editable) {
      if (caption !== '') figure.append(el(this.owner, 'figcaption', { className: 'media-caption', textContent: caption }));
      return;
    }
    const field = el(this.owner, 'input', { type: 'text', value: caption, placeholder: 'Add a caption', className: 'media-caption media-caption-field' });
    field.setAttribute('aria-label', 'Image caption');
    const commit = () => this.setAttrs({ caption: field.value });
    field.addEventListener('change', commit);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        commit();
      }
    });
    figure.append(field);
  }
}

export class AttachmentView extends MediaView {
  private working = false;
  private error = '';
  private loadMissing = false;
  private player: { url: string; type: string } | null = null;
  private playerError = false;

  constructor(node: PMNode, view: EditorView, getPos: () => number | undefined, callbacks: EditorCallbacks) {
    super(node, view, getPos, callbacks);
    this.draw();
  }

  protected readonly filledBy = 'src';

  protected drawEmpty(): void {
    const owner = this.owner;
    const uploadFile = this.callbacks.uploadFile;
    if (!this.editable || !uploadFile) {
      this.dom.append(el(owner, 'div', { className: 'media-empty', textContent: 'No file' }));
      return;
    }
    const panel = el(owner, 'div', { className: 'media-empty' });
    panel.append(el(owner, 'div', { className: 'media-empty-title', textContent: this.working ? 'Adding file…' : 'Attach a file' }));
    if (!this.working) panel.append(filePicker(owner, 'Choose a file', '', (file) => void this.attach(file)));
    if (this.error) panel.append(alertOf(owner, this.error));
    this.dom.append(panel);
  }

  private async attach(file: File): Promise<void> {
    const uploadFile = this.callbacks.uploadFile;
    if (!uploadFile || this.working) return;
    this.working = true;
    this.error = '';
    this.redraw();
    try {
      const stored = await uploadFile(file);
      this.working = false;
      this.setAttrs({ src: stored.src, name: stored.name ?? file.name, size: stored.size ?? file.size, mime: stored.mime ?? '' });
      this.redraw();
    } catch (error) {
      this.working = false;
      this.error = errorText(error, FILE_ADD_FAILED);
      this.redraw();
    }
  }

  protected drawFilled(src: string): void {
    const owner = this.owner;
    const name = String(this.attrs.name ?? '') || 'file';
    const mime = String(this.attrs.mime ?? '');
    const size = typeof this.attrs.size === 'number' ? formatByteSize(this.attrs.size) : '';
    const card = el(owner, 'div', { className: 'media-file' });
    const open = button(owner, name, () => void this.open(src, name, mime), 'media-file-name');
    open.title = isPlayableType(mime) ? 'Play ' + name : 'Save ' + name;
    const state = el(owner, 'span', { className: 'media-file-state' });
    const actions = el(owner, 'span', { className: 'media-file-actions' });
    card.append(open, el(owner, 'span', { className: 'media-file-size', textContent: size }), state, actions);
    const files = this.callbacks.files;
    const show = (status: FileStatus | null) => {
      const shown = fileStateView(status, this.loadMissing);
      state.textContent = shown.text;
      actions.replaceChildren(
        ...shown.actions
          .filter((action) => this.editable || action === 'remove-local')
          .map((action) => button(owner, FILE_ACTION_LABELS[action], () => void this.act(action, src))),
      );
    };
    show(null);
    if (files) this.onCleanup(files.fileState(src, show));
    this.dom.append(card);
    if (this.player) this.drawPlayer();
  }

  private async act(action: keyof typeof FILE_ACTION_LABELS, src: string): Promise<void> {
    const files = this.callbacks.files;
    if (!files) return;
    if (action === 'retry' || action === 'retry-now') files.retryUpload(src);
    else if (action === 'settings' || action === 'open-settings') files.openSyncSettings();
    else {
      try {
        await files.removeLocalFile(src);
      } catch {
        this.notice(REMOVE_LOCAL_FAILED);
      }
    }
  }

  private async open(src: string, name: string, mime: string): Promise<void> {
    const files = this.callbacks.files;
    if (!files) return;
    const play = isPlayableType(mime);
    try {
      const result = await files.openFile(src, name, play ? 'play' : 'open');
      if (play && result) {
        this.player = { url: result.playUrl, type: result.type };
        this.playerError = false;
        this.redraw();
      }
    } catch (error) {
      const text = errorText(error, LOAD_FAILED);
      if (text === 'File missing') {
        this.loadMissing = true;
        this.redraw();
      }
      this.notice(text);
    }
  }

  private drawPlayer(): void {
    const owner = this.owner;
    const player = this.player!;
    const holder = el(owner, 'div', { className: 'media-player' });
    if (this.playerError) {
      holder.append(el(owner, 'span', { textContent: CANT_PLAY }));
    } else {
      const media = el(owner, player.type.startsWith('video/') ? 'video' : 'audio', { controls: true, className: 'media-player-element' });
      media.addEventListener('error', () => {
        this.playerError = true;
        this.redraw();
      });
      media.append(el(owner, 'source', { src: player.url, type: player.type }));
      media.addEventListener('loadedmetadata', () => void media.play?.().catch(() => {}), { once: true });
      holder.append(media);
    }
    holder.append(
      button(owner, 'Close player', () => {
        this.player = null;
        this.redraw();
      }),
    );
    this.dom.append(holder);
  }
}

// The bookmark views of each editor, so that a card made from a pasted link can ask for its preview.
const bookmarkViews = new WeakMap<EditorView, Set<BookmarkView>>();

const bookmarkIn = (view: EditorView, blockId: string): BookmarkView | undefined =>
  [...(bookmarkViews.get(view) ?? [])].find((bookmark) => bookmark.inBlock(blockId));

/** Asks for the preview of the bookmark in the block with this id, as "Refresh preview" does; false without one. */
export function fetchBookmarkPreview(view: EditorView, blockId: string): boolean {
  const found = bookmarkIn(view, blockId);
  found?.refreshPreview();
  return found !== undefined;
}

/** Whether the bookmark in the block with this id offers "Refresh preview". */
export function bookmarkOffersPreview(view: EditorView, blockId: string): boolean {
  return bookmarkIn(view, blockId)?.offersPreview() ?? false;
}

export class BookmarkView extends MediaView {
  private loading: AbortController | null = null;
  private error = '';

  constructor(node: PMNode, view: EditorView, getPos: () => number | undefined, callbacks: EditorCallbacks) {
    super(node, view, getPos, callbacks);
    const views = bookmarkViews.get(view) ?? new Set();
    bookmarkViews.set(view, views);
    views.add(this);
    this.draw();
  }

  /** Whether this bookmark is the block with that id (its container's). */
  inBlock(blockId: string): boolean {
    const pos = this.getPos();
    if (pos === undefined || this.view.isDestroyed) return false;
    return this.view.state.doc.resolve(pos).parent.attrs.id === blockId;
  }

  private previews(): boolean {
    return this.editable && !!this.callbacks.linkPreview?.available();
  }

  offersPreview(): boolean {
    return String(this.attrs.url ?? '') !== '' && this.previews();
  }

  protected readonly filledBy = 'url';

  protected drawEmpty(): void {
    const owner = this.owner;
    if (!this.editable) {
      this.dom.append(el(owner, 'div', { className: 'media-empty', textContent: 'No link' }));
      return;
    }
    const field = el(owner, 'input', { type: 'url', placeholder: 'Paste a link to bookmark…', className: 'media-field' });
    field.setAttribute('aria-label', 'Bookmark link');
    const take = () => {
      const address = field.value.trim();
      if (!isTypedWebAddress(address)) {
        this.error = INVALID_ADDRESS;
        this.redraw();
        return;
      }
      this.error = '';
      this.setUrl(address);
    };
    field.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      take();
    });
    const panel = el(owner, 'div', { className: 'media-empty' }, el(owner, 'div', { className: 'media-row' }, field, button(owner, 'Bookmark', take)));
    if (this.error) panel.append(alertOf(owner, this.error));
    this.dom.append(panel);
  }

  /** A new address: what was shown of the old one goes first, then a preview is asked for. */
  setUrl(url: string): void {
    this.setAttrs({ url, title: null, description: null, image: null, favicon: null });
    this.refreshPreview();
  }

  refreshPreview(): void {
    const preview = this.callbacks.linkPreview;
    const url = String(this.attrs.url ?? '');
    if (!preview || url === '' || !this.previews()) return;
    this.loading?.abort();
    const controller = new AbortController();
    this.loading = controller;
    this.redraw();
    preview.fetch(url, controller.signal).then(
      (found) => {
        if (this.loading !== controller) return;
        this.loading = null;
        if (found && String(this.attrs.url ?? '') === url) this.setAttrs({ ...found });
        this.redraw();
      },
      (error) => {
        if (this.loading !== controller) return;
        this.loading = null;
        const text = errorText(error, '');
        if (text === TOO_MANY_PREVIEWS) this.notice(text);
        this.redraw();
      },
    );
  }

  private picture(src: unknown, className: string): HTMLElement | null {
    if (typeof src !== 'string' || src === '') return null;
    const image = el(this.owner, 'img', { alt: '', className, draggable: false });
    if (isBlobRef(src)) {
      const holder = el(this.owner, 'span', { className: className + '-holder' });
      const load = this.showStored(src, holder, image, (shown) => {
        if (shown.status === 'ready') holder.replaceChildren(image);
        else holder.replaceChildren();
      });
      this.onCleanup(() => load.stop());
      return holder;
    }
    if (!isWebUrl(src)) return null;
    image.referrerPolicy = 'no-referrer';
    image.addEventListener('error', () => image.remove());
    image.src = src;
    return image;
  }

  protected drawFilled(url: string): void {
    const owner = this.owner;
    const card = el(owner, 'a', { className: 'media-bookmark', href: url, target: '_blank', rel: 'noopener noreferrer' });
    card.addEventListener('click', (event) => {
      event.preventDefault();
      if (this.callbacks.openLink) this.callbacks.openLink(url);
      else this.owner.defaultView?.open(url, '_blank', 'noopener,noreferrer');
    });
    const text = el(owner, 'div', { className: 'media-bookmark-text' });
    const title = typeof this.attrs.title === 'string' && this.attrs.title !== '' ? this.attrs.title : null;
    const head = el(owner, 'div', { className: 'media-bookmark-title' });
    const favicon = this.picture(this.attrs.favicon, 'media-bookmark-favicon');
    if (favicon) head.append(favicon);
    head.append(this.loading ? 'Loading preview…' : (title ?? bookmarkHost(url)));
    text.append(head);
    if (typeof this.attrs.description === 'string' && this.attrs.description !== '') {
      text.append(el(owner, 'div', { className: 'media-bookmark-description', textContent: this.attrs.description }));
    }
    text.append(el(owner, 'div', { className: 'media-bookmark-url', textContent: url }));
    card.append(text);
    const image = this.picture(this.attrs.image, 'media-bookmark-image');
    if (image) card.append(image);
    this.dom.append(card);
    if (this.previews() && !this.loading) this.dom.append(button(owner, 'Refresh preview', () => this.refreshPreview()));
  }

  destroy(): void {
    this.loading?.abort();
    this.loading = null;
    bookmarkViews.get(this.view)?.delete(this);
    super.destroy();
  }
}

export type MediaViewClass = typeof ImageView | typeof AttachmentView | typeof BookmarkView;

/** Removes the image block with that id, wherever it is now. */
function deleteImageBlock(view: EditorView, key: string): void {
  if (view.isDestroyed) return;
  const found = allBlocks(view.state.doc).find((entry) => entry.container.attrs.id === key && entry.block.type.name === 'image');
  if (!found) return;
  view.dispatch(deleteRun(view.state.tr, { from: found.pos, to: found.pos + found.container.nodeSize }));
}
