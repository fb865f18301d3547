// Blocks whose content another part of the application draws: databases, daily tasks and canvas frames. The editor
// gives each an
// element and hands it to the host's callback once the block comes within 1200 pixels of the visible area, keeps
// it mounted after that, tells it when the block or the editor's editability changes, and neither handles events
// inside it nor reacts to what it changes in the page.

import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type {
  CanvasFrameProps,
  DailyTasksBlockProps,
  DatabaseBlockProps,
  EditorCallbacks,
  HostBlockCallbacks,
  HostViewHandle,
} from '../core/editor-context';
import type { EditorExtension } from '../core/extensions';

const MOUNT_MARGIN_PX = 1200;

/** Calls `mount` once the element comes within the margin of the visible area (at once without an observer). */
function whenNear(element: HTMLElement, mount: () => void): () => void {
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

export const NO_CANVAS_FRAMES = 'Canvas frames are not available here';

const MISSING: Record<string, string> = {
  database: 'Databases are not available here',
  dailyTasks: 'Daily tasks are not available here',
  canvasFrame: NO_CANVAS_FRAMES,
};

type Props = DatabaseBlockProps | DailyTasksBlockProps | CanvasFrameProps;

class HostBlockView implements NodeView {
  readonly dom: HTMLElement;
  private handle: HostViewHandle<Props> | null = null;
  private stopWatching: () => void = () => {};

  constructor(
    private node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly callbacks: EditorCallbacks,
    private readonly views: Set<HostBlockView>,
  ) {
    this.dom = document.createElement('div');
    this.dom.contentEditable = 'false';
    this.dom.dataset.hostBlock = node.type.name;
    if (node.type.name === 'canvasFrame') {
      this.dom.setAttribute('data-content-type', 'canvasFrame');
      this.dom.className = 'host-block';
    }
    views.add(this);
    const host = this.host();
    if (!host) {
      this.dom.textContent = MISSING[node.type.name];
      return;
    }
    this.stopWatching = whenNear(this.dom, () => this.mount());
  }

  private host(): HostBlockCallbacks<Props> | undefined {
    const name = this.node.type.name;
    const host = name === 'database' ? this.callbacks.databases : name === 'dailyTasks' ? this.callbacks.dailyTasks : this.callbacks.canvasFrames;
    return host as HostBlockCallbacks<Props> | undefined;
  }

  private setAttr(name: string, value: string): void {
    const pos = this.getPos();
    if (pos === undefined || this.node.attrs[name] === value) return;
    this.view.dispatch(this.view.state.tr.setNodeAttribute(pos, name, value));
  }

  private props(): Props {
    const editable = this.view.editable;
    if (this.node.type.name === 'database') return { databaseId: String(this.node.attrs.databaseId ?? ''), editable };
    if (this.node.type.name === 'canvasFrame') return this.frameProps(editable);
    return {
      sources: String(this.node.attrs.sources ?? ''),
      day: String(this.node.attrs.day ?? ''),
      editable,
      setSources: (sources) => this.setAttr('sources', sources),
      setDay: (day) => this.setAttr('day', day),
    };
  }

  private frameProps(editable: boolean): CanvasFrameProps {
    const attrs = this.node.attrs;
    const pos = this.getPos();
    const container = pos === undefined ? null : this.view.state.doc.resolve(pos).parent;
    return {
      frameId: String(attrs.frameId),
      pageId: String(attrs.pageId),
      title: String(attrs.title),
      caption: String(attrs.caption),
      blockId: typeof container?.attrs.id === 'string' ? container.attrs.id : '',
      editable,
      setCaption: (caption) => this.setAttr('caption', caption),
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

  private mount(): void {
    if (!this.handle) this.handle = this.host()?.render(this.dom, this.props()) ?? {};
  }

  refresh(): void {
    this.handle?.update?.(this.props());
  }

  update(next: PMNode): boolean {
    if (next.type !== this.node.type) return false;
    const changed = !next.sameMarkup(this.node);
    this.node = next;
    if (changed) this.refresh();
    return true;
  }

  stopEvent(): boolean {
    return true;
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.stopWatching();
    this.handle?.destroy?.();
    this.views.delete(this);
  }
}

const hostBlocksKey = new PluginKey('hostBlocks');

export const hostBlocks: EditorExtension = {
  name: 'hostBlocks',
  plugins: (context) => {
    const views = new Set<HostBlockView>();
    const make = (node: PMNode, view: EditorView, getPos: () => number | undefined) => new HostBlockView(node, view, getPos, context.callbacks, views);
    return [
      new Plugin({
        key: hostBlocksKey,
        props: { nodeViews: { database: make, dailyTasks: make, canvasFrame: make } },
        view: (view) => {
          let editable = view.editable;
          return {
            update: (next) => {
              if (next.editable === editable) return;
              editable = next.editable;
              views.forEach((block) => block.refresh());
            },
          };
        },
      }),
    ];
  },
};
