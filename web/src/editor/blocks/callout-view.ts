// Callouts with their icon: a button holding it ("Change callout icon") while editable, the icon alone when
// read-only and there is one. The picked value goes into `icon`; removing it stores the empty text.

import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import { drawIcon } from '../../ui/icon-view';
import type { EditorCallbacks } from '../core/editor-context';
import { iconLoaderOf } from '../core/icon-loader';
import { openIconPopup } from '../page-header/icon-popup';
import { writeAttrs } from '../schema/attributes';
import { BLOCK_TYPES } from '../schema/schema';

export const CHANGE_CALLOUT_ICON = 'Change callout icon';

export class CalloutView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM: HTMLElement;
  private readonly iconHolder: HTMLElement;
  private stopIcon: () => void = () => {};
  private closePicker: (() => void) | null = null;
  private shown = '';

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly callbacks: EditorCallbacks,
  ) {
    const owner = view.dom.ownerDocument;
    this.dom = owner.createElement('div');
    this.iconHolder = owner.createElement('span');
    this.iconHolder.className = 'callout-icon';
    this.iconHolder.contentEditable = 'false';
    this.contentDOM = owner.createElement('div');
    this.contentDOM.className = 'callout-text';
    this.dom.append(this.iconHolder, this.contentDOM);
    this.draw();
  }

  private setIcon(icon: string): void {
    const pos = this.getPos();
    if (pos === undefined || this.view.isDestroyed) return;
    this.view.dispatch(this.view.state.tr.setNodeAttribute(pos, 'icon', icon));
    this.view.focus();
  }

  private openPicker(anchor: HTMLElement): void {
    if (this.closePicker) return;
    const { uploadImage, icons } = this.callbacks;
    const close = openIconPopup(anchor, {
      recent: icons?.recent() ?? [],
      onPick: (value) => {
        icons?.record(value);
        this.setIcon(value);
      },
      onRemove: String(this.node.attrs.icon ?? '') !== '' ? () => this.setIcon('') : undefined,
      onUpload: uploadImage ? async (file) => (await uploadImage(file)).src : undefined,
    }, () => (this.closePicker = null));
    this.closePicker = close;
  }

  draw(): void {
    const attrs = writeAttrs(BLOCK_TYPES.callout.attrs, this.node.attrs);
    for (const name of [...this.dom.getAttributeNames()]) if (name.startsWith('data-') && !(name in attrs)) this.dom.removeAttribute(name);
    this.dom.setAttribute('data-content-type', 'callout');
    for (const [name, value] of Object.entries(attrs)) this.dom.setAttribute(name, value);
    const icon = String(this.node.attrs.icon ?? '');
    const editable = this.view.editable;
    const key = icon + '\n' + editable;
    if (key === this.shown) return;
    this.shown = key;
    this.stopIcon();
    const owner = this.dom.ownerDocument;
    const holder = owner.createElement('span');
    holder.className = 'callout-icon-image';
    if (editable) {
      const control = owner.createElement('button');
      control.type = 'button';
      control.className = 'callout-icon-button';
      control.setAttribute('aria-label', CHANGE_CALLOUT_ICON);
      control.title = CHANGE_CALLOUT_ICON;
      control.append(holder);
      control.addEventListener('mousedown', (event) => event.preventDefault());
      control.addEventListener('click', (event) => {
        event.preventDefault();
        this.openPicker(control);
      });
      this.iconHolder.replaceChildren(control);
    } else {
      this.iconHolder.replaceChildren(holder);
    }
    this.iconHolder.hidden = !editable && icon === '';
    this.stopIcon = drawIcon(holder, icon, {
      size: 18,
      loadBlob: iconLoaderOf(this.callbacks),
      fallback: () => {
        const empty = owner.createElement('span');
        empty.className = 'callout-icon-empty';
        return empty;
      },
    });
  }

  update(next: PMNode): boolean {
    if (next.type !== this.node.type) return false;
    this.node = next;
    this.draw();
    return true;
  }

  /** The editor's editability changed. */
  refresh(): void {
    this.shown = '';
    this.draw();
  }

  stopEvent(event: Event): boolean {
    return event.target instanceof Node && this.iconHolder.contains(event.target);
  }

  ignoreMutation(mutation: { type: string; target: Node }): boolean {
    if (mutation.type === 'selection') return false;
    return this.iconHolder.contains(mutation.target) || mutation.target === this.dom;
  }

  destroy(): void {
    this.stopIcon();
    this.closePicker?.();
  }
}
