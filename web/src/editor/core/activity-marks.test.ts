// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import { Decoration, EditorView } from '@tiptap/pm/view';
import { findBlock, pageSchema } from '../schema';
import { attrs, doc, kids, p } from '../schema/test-notation';
import { blockHighlighter } from './activity-marks';
import { stateOf } from './testing/driver';

const page = () =>
  doc(
    p('one', attrs({ id: 'b1' })),
    p('two', attrs({ id: 'b2' }), kids(p('child', attrs({ id: 'b3' })))),
    p('three', attrs({ id: 'b4' })),
  );

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

/** A view of the page with b1 and the nested b3 marked as changed by Ana. */
function markedView(): EditorView {
  vi.useFakeTimers();
  view = new EditorView(document.createElement('div'), { state: stateOf(page()) });
  blockHighlighter(() => view).play({ key: 'chat:u1', label: 'Ana', steps: [{ k: 'change', blocks: ['b1', 'b3'] }] });
  return view;
}

const drawn = (view: EditorView) =>
  Object.fromEntries([...view.dom.querySelectorAll('[data-agent-activity]')].map((node) => [node.getAttribute('data-id'), node.getAttribute('data-agent-activity')]));

const typedInto = (id: string) => (state: EditorState) => state.tr.insertText('typed', findBlock(state.doc, id)!.pos + 2);

describe('activity marks', () => {
  it.each<{ what: string; edit: (state: EditorState) => Transaction; want: Record<string, string>; rebuilt: boolean }>([
    { what: 'typing in an unmarked block', edit: typedInto('b4'), want: { b1: 'Ana', b3: 'Ana' }, rebuilt: false },
    { what: 'typing in a marked block', edit: typedInto('b1'), want: { b1: 'Ana', b3: 'Ana' }, rebuilt: false },
    {
      what: 'a marked block written afresh, as a change from elsewhere may arrive',
      edit: (state) => {
        const found = findBlock(state.doc, 'b1')!;
        const fresh = pageSchema.nodes.blockContainer.create({ id: 'b1' }, pageSchema.nodes.paragraph.create(null, pageSchema.text('one again')));
        return state.tr.replaceWith(found.pos, found.pos + found.container.nodeSize, fresh);
      },
      want: { b1: 'Ana', b3: 'Ana' },
      rebuilt: true,
    },
    {
      what: 'a marked block removed with its parent',
      edit: (state) => {
        const found = findBlock(state.doc, 'b2')!;
        return state.tr.delete(found.pos, found.pos + found.container.nodeSize);
      },
      want: { b1: 'Ana' },
      rebuilt: false,
    },
  ])('stand on the marked blocks after $what, made again only when a marked block was replaced', ({ edit, want, rebuilt }) => {
    const marked = markedView();
    expect(drawn(marked)).toEqual({ b1: 'Ana', b3: 'Ana' });
    const made = vi.spyOn(Decoration, 'node');
    marked.dispatch(edit(marked.state));
    expect(drawn(marked)).toEqual(want);
    expect(made.mock.calls.some((call) => 'data-agent-activity' in (call[2] ?? {}))).toBe(rebuilt);
  });

  it('go after a while', () => {
    const marked = markedView();
    vi.advanceTimersByTime(3000);
    expect(drawn(marked)).toEqual({});
  });
});
