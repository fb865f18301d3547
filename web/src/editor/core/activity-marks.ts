// Marks on the blocks an agent just inserted or changed, drawn as node decorations so that the editor's own DOM
// stays the document's: the mark names who acted and goes by itself after a few seconds.
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import type { ActivityPlayer } from '../../workspaces/activity/activity-queue';
import { activityTargets } from '../../workspaces/activity/activity-targets';
import { forEachBlock } from '../schema';
import type { EditorExtension } from './extensions';

export const HIGHLIGHT_MS = 2500;

/** Block id → the actor's label. */
type Marks = ReadonlyMap<string, string>;

/** The marks and their decorations, built when the marks change and moved along by edits. */
interface ActivityState {
  marks: Marks;
  drawn: DecorationSet;
}

const key = new PluginKey<ActivityState>('activityMarks');

function decorate(doc: PMNode, marks: Marks): DecorationSet {
  if (marks.size === 0) return DecorationSet.empty;
  const found: Decoration[] = [];
  forEachBlock(doc, ({ container, pos }) => {
    const id = String(container.attrs.id);
    const label = marks.get(id);
    if (label !== undefined) found.push(Decoration.node(pos, pos + container.nodeSize, { 'data-agent-activity': label }, { id, label }));
  });
  return DecorationSet.create(doc, found);
}

/** Whether the decorations, moved along by an edit, still stand on exactly the marked blocks. */
function stillMarked(doc: PMNode, marks: Marks, drawn: DecorationSet): boolean {
  const found = drawn.find();
  const byPos = new Map(found.map((mark) => [mark.from, mark]));
  let matched = 0;
  let holds = byPos.size === found.length;
  forEachBlock(doc, ({ container, pos }) => {
    if (!holds) return false;
    const id = String(container.attrs.id);
    const label = marks.get(id);
    const mark = byPos.get(pos);
    if (label === undefined) holds = mark === undefined;
    else if (mark?.spec.id === id && mark.spec.label === label && mark.to === pos + container.nodeSize) matched++;
    else holds = false;
  });
  return holds && matched === found.length;
}

export const activityMarks: EditorExtension = {
  name: 'activityMarks',
  plugins: () => [
    new Plugin<ActivityState>({
      key,
      state: {
        init: () => ({ marks: new Map(), drawn: DecorationSet.empty }),
        apply: (tr, value, _old, state) => {
          const marks = tr.getMeta(key) as Marks | undefined;
          if (marks) return { marks, drawn: decorate(state.doc, marks) };
          if (!tr.docChanged || value.marks.size === 0) return value;
          // A block replaced by the change (as an agent's own edit may arrive) is marked again by its id.
          const drawn = value.drawn.map(tr.mapping, state.doc);
          return { marks: value.marks, drawn: stillMarked(state.doc, value.marks, drawn) ? drawn : decorate(state.doc, value.marks) };
        },
      },
      props: {
        decorations: (state) => key.getState(state)?.drawn,
      },
    }),
  ],
};

export function activityMarksOf(state: EditorState): Marks {
  return key.getState(state)?.marks ?? new Map();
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
