// Blocks whose content another part of the program draws through a host callback: mounted once
// the block comes within 1200 pixels of the visible area and kept mounted; the editor leaves their events and
// elements alone.

import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type { CanvasFrameCallbacks, CanvasFrameProps, HostViewHandle } from '../core/editor-context';

export const MOUNT_MARGIN_PX = 1200;
export const NO_CANVAS_FRAMES = 'Canvas frames are not available here';

/** Calls `mount` once the element comes within the margin of the visible area (at once without an observer). */
export function whenNear(element: HTMLElement, mount: () => void): () => void {
  if (typeof IntersectionObserver !== 'function') {
    mount();
    return () => {};
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (!entries.some((entry) => entry.isIntersecting)) return;
      observer.disconnect();
      mount();
    },
    { rootMargin: `${MOUNT_MARGIN_PX}px 0px` },
  );
  observer.observe(element);
  return () => observer.disconnect();
}

export class CanvasFrameView implements NodeView {
  readonly dom = document.createElement('div');
  private handle: HostViewHandle<CanvasFrameProps> | null = null;
  private readonly stop: () => void;
  private readonly unsubscribe: () => void;

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly frames: CanvasFrameCallbacks | undefined,
    onEditable: (listener: () => void) => () => void,
  ) {
    this.dom.setAttribute('data-content-type', 'canvasFrame');
    this.dom.contentEditable = 'false';
    this.dom.className = 'host-block';
    if (!frames) {
      this.dom.textContent = NO_CANVAS_FRAMES;
      this.stop = () => {};
      this.unsubscribe = () => {};
      return;
    }
    this.stop = whenNear(this.dom, () => {
      this.handle = frames.render(this.dom, this.props()) ?? {};
    });
    this.unsubscribe = onEditable(() => this.handle?.update?.(this.props()));
  }

  private props(): CanvasFrameProps {
    const attrs = this.node.attrs;
    const pos = this.getPos();
    const container = pos === undefined ? null : this.view.state.doc.resolve(pos).parent;
    return {
      frameId: String(attrs.frameId),
      pageId: String(attrs.pageId),
      title: String(attrs.title),
      caption: String(attrs.caption),
      blockId: typeof container?.attrs.id === 'string' ? container.attrs.id : '',
      editable: this.view.editable,
      setCaption: (caption) => {
        const at = this.getPos();
        if (at !== undefined && this.node.attrs.caption !== caption) this.view.dispatch(this.view.state.tr.setNodeAttribute(at, 'caption', caption));
      },
      remove: () => {
        const at = this.getPos();
        if (at === undefined) return;
        const $at = this.view.state.doc.resolve(at);
        this.view.dispatch(this.view.state.tr.delete($at.before(), $at.after()));
      },
      clipboardHtml: () => {
        const at = this.getPos();
        if (at === undefined) return '';
        const holder = document.createElement('div');
        holder.appendChild(DOMSerializer.fromSchema(this.view.state.schema).serializeNode(this.view.state.doc.resolve(at).parent));
        return holder.innerHTML;
      },
    };
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    const changed = !node.sameMarkup(this.node);
    this.node = node;
    if (changed) this.handle?.update?.(this.props());
    return true;
  }

  stopEvent(): boolean {
    return true;
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.stop();
    this.unsubscribe();
    this.handle?.destroy?.();
  }
}
