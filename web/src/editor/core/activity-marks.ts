// Marks on the blocks an agent just inserted or changed, drawn as node decorations so that the editor's own DOM
// stays the document's: the mark names who acted and goes by itself after a few seconds.
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import type { ActivityPlayer } from '../../workspaces/activity/activity-queue';
import { activityTargets } from '../../workspaces/activity/activity-targets';
import type { EditorExtension } from './extensions';

export const HIGHLIGHT_MS = 2500;

/** Block id → the actor's label. */
type Marks = ReadonlyMap<string, string>;

const key = new PluginKey<Marks>('activityMarks');

function decorate(state: EditorState, marks: Marks): DecorationSet {
  if (marks.size === 0) return DecorationSet.empty;
  const found: Decoration[] = [];
  state.doc.descendants((node, pos) => {
    const label = node.type.name === 'blockContainer' ? marks.get(node.attrs.id as string) : undefined;
    if (label !== undefined) found.push(Decoration.node(pos, pos + node.nodeSize, { 'data-agent-activity': label }));
  });
  return DecorationSet.create(state.doc, found);
}

export const activityMarks: EditorExtension = {
  name: 'activityMarks',
  plugins: () => [
    new Plugin<Marks>({
      key,
      state: {
        init: () => new Map(),
        apply: (tr, marks) => (tr.getMeta(key) as Marks | undefined) ?? marks,
      },
      props: {
        decorations: (state) => decorate(state, key.getState(state) ?? new Map()),
      },
    }),
  ],
};

export function activityMarksOf(state: EditorState): Marks {
  return key.getState(state) ?? new Map();
}

/** The editor's player: marks the message's blocks, each for the whole time since the last message naming it. */
export function blockHighlighter(view: () => EditorView | null): ActivityPlayer & { stop(): void } {
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const change = (edit: (marks: Map<string, string>) => void) => {
    const current = view();
    if (!current || current.isDestroyed) return;
    const next = new Map(activityMarksOf(current.state));
    edit(next);
    current.dispatch(current.state.tr.setMeta(key, next).setMeta('addToHistory', false));
  };
  return {
    play(message) {
      const blocks = activityTargets(message).blocks;
      if (blocks.length === 0) return;
      change((marks) => {
        for (const id of blocks) marks.set(id, message.label);
      });
      for (const id of blocks) {
        clearTimeout(timers.get(id));
        timers.set(
          id,
          setTimeout(() => {
            timers.delete(id);
            change((marks) => marks.delete(id));
          }, HIGHLIGHT_MS),
        );
      }
    },
    stop() {
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
    },
  };
}
