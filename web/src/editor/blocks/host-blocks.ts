// Blocks whose content another part of the application draws: databases and daily tasks. The editor gives each an
// element and hands it to the host's callback once the block comes within 1200 pixels of the visible area, keeps
// it mounted after that, tells it when the block or the editor's editability changes, and neither handles events
// inside it nor reacts to what it changes in the page.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type { DailyTasksBlockProps, DatabaseBlockProps, EditorCallbacks, HostBlockCallbacks, HostViewHandle } from '../core/editor-context';
import type { EditorExtension } from '../core/extensions';
import { whenNear } from './host-views';

const MISSING: Record<string, string> = {
  database: 'Databases are not available here',
  dailyTasks: 'Daily tasks are not available here',
};

type Props = DatabaseBlockProps | DailyTasksBlockProps;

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
    return (name === 'database' ? this.callbacks.databases : this.callbacks.dailyTasks) as HostBlockCallbacks<Props> | undefined;
  }

  private setAttr(name: string, value: string): void {
    const pos = this.getPos();
    if (pos === undefined || this.node.attrs[name] === value) return;
    this.view.dispatch(this.view.state.tr.setNodeAttribute(pos, name, value));
  }

  private props(): Props {
    const editable = this.view.editable;
    if (this.node.type.name === 'database') return { databaseId: String(this.node.attrs.databaseId ?? ''), editable };
    return {
      sources: String(this.node.attrs.sources ?? ''),
      day: String(this.node.attrs.day ?? ''),
      editable,
      setSources: (sources) => this.setAttr('sources', sources),
      setDay: (day) => this.setAttr('day', day),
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
    this.node = next;
    this.refresh();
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
        props: { nodeViews: { database: make, dailyTasks: make } },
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
