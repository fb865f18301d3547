// @vitest-environment happy-dom
// Other people's carets in the page editor: two editors on copies of one page, their presences linked in memory.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import type * as Y from 'yjs';
import { doc, p } from '../schema/test-notation';
import { writeFragment } from '../schema';
import { destroyMounted, mountEditor } from './testing/mounted';
import { linkedPeople, lookup, type LinkedPerson } from './testing/linked-presence';
import { CARET_SHARE_MS, CURSOR_FIELD } from './remote-cursors';
import { READ_IN_STEPS_ABOVE, unreadBlocks } from './late-read';

const NAMES = { ann: 'Ann Lee', bob: 'Bob' };
let cleanup: (() => void) | null = null;

// The caret is shared a little after it moves, and the cursor plugin redraws on the turn of the event loop after an
// awareness change.
beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => {
  vi.useRealTimers();
  destroyMounted();
  cleanup?.();
  cleanup = null;
});

function twoPeople(userIds = ['ann', 'bob'], page = doc(p('Hello world'), p('Second line'))) {
  const linked = linkedPeople(userIds, NAMES, (ydoc: Y.Doc) => writeFragment(ydoc.getXmlFragment('content'), page, 'storage'));
  cleanup = linked.destroy;
  const views = linked.people.map((person) => mountEditor(person.doc, 'w:p', { presence: person.view }));
  const deliver = () => {
    vi.runOnlyPendingTimers();
    linked.deliver();
    vi.runOnlyPendingTimers();
  };
  /** Both join, and each hears of the other. */
  const meet = () => {
    linked.join(linked.people[0]);
    linked.join(linked.people[1]);
    deliver();
  };
  return { ...linked, deliver, meet, views };
}

/** Where a document position in the first paragraph is: the text before it. */
const HELLO_AFTER = 3 + 'Hello'.length;

function putCaret(view: EditorView, anchor: number, head = anchor): void {
  view.focus();
  moveCaret(view, anchor, head);
}

/** Without taking the focus: the editors share one test document, where only one of them can hold it. */
function moveCaret(view: EditorView, anchor: number, head = anchor): void {
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, anchor, head)));
}

function carets(view: EditorView) {
  return [...view.dom.querySelectorAll<HTMLElement>('[data-remote-cursor]')].map((caret) => ({
    userId: caret.dataset.remoteCursor,
    name: caret.dataset.name,
    color: caret.style.getPropertyValue('--person-color'),
    at: view.posAtDOM(caret, 0),
  }));
}

const ownCursor = (person: LinkedPerson) => person.awareness.getLocalState()?.[CURSOR_FIELD] ?? null;

describe("other people's carets", () => {
  it('appear with the name where the other person puts the caret, move with it, and go when they leave', () => {
    const { people, views, deliver, meet } = twoPeople();
    // The editors were made before anybody joined: they follow the awareness once it is handed over.
    meet();
    putCaret(views[0], HELLO_AFTER);
    deliver();
    expect(carets(views[1])).toEqual([{ userId: 'ann', name: 'Ann Lee', color: lookup(NAMES)('ann').color, at: HELLO_AFTER }]);
    expect(carets(views[0])).toEqual([]);

    putCaret(views[0], 4);
    deliver();
    expect(carets(views[1]).map((caret) => caret.at)).toEqual([4]);

    // Text typed before the caret by someone else moves it along.
    views[1].dispatch(views[1].state.tr.insertText('Oh, ', 3));
    vi.runOnlyPendingTimers();
    expect(carets(views[1]).map((caret) => caret.at)).toEqual([4 + 'Oh, '.length]);

    people[0].presence.leave();
    vi.runOnlyPendingTimers();
    expect(carets(views[1])).toEqual([]);
  });

  it("draw a selection in the person's colour, with the caret at its head", () => {
    const { views, deliver, meet } = twoPeople();
    meet();
    putCaret(views[1], 3, HELLO_AFTER);
    deliver();
    const marked = [...views[0].dom.querySelectorAll<HTMLElement>('.remote-selection')];
    expect(marked.map((span) => span.textContent).join('')).toBe('Hello');
    expect(marked[0].getAttribute('style')).toContain(lookup(NAMES)('bob').color);
    expect(carets(views[0]).map(({ userId, at }) => ({ userId, at }))).toEqual([{ userId: 'bob', at: HELLO_AFTER }]);
  });

  it('are shared only while the editor has the focus', () => {
    const { people, views, deliver, meet } = twoPeople();
    meet();
    putCaret(views[0], HELLO_AFTER);
    deliver();
    expect(carets(views[1])).toHaveLength(1);
    (views[0].dom as HTMLElement).blur();
    deliver();
    expect(ownCursor(people[0])).toBeNull();
    expect(carets(views[1])).toEqual([]);
  });

  it('go out after the keys typed just before, though those are still waiting for their frame', () => {
    const { views, deliver, meet } = twoPeople();
    meet();
    putCaret(views[0], 3 + 'Hello world'.length);
    const type = (letter: string) => {
      views[0].dom.dispatchEvent(new InputEvent('beforeinput', { inputType: 'insertText', data: letter }));
      views[0].dispatch(views[0].state.tr.insertText(letter));
    };
    type('a');
    // The caret goes out a little after the first key; the second is typed just before that.
    vi.advanceTimersByTime(CARET_SHARE_MS - 5);
    type('b');
    vi.advanceTimersByTime(5);
    deliver();
    expect(carets(views[1]).map((caret) => caret.at)).toEqual([3 + 'Hello worldab'.length]);
  });

  it('go out to somebody who arrives later, where the caret is by then', () => {
    const { people, views, join, deliver } = twoPeople();
    join(people[0]);
    putCaret(views[0], 4);
    putCaret(views[0], HELLO_AFTER);
    join(people[1]);
    deliver();
    deliver();
    expect(carets(views[1]).map((caret) => caret.at)).toEqual([HELLO_AFTER]);
  });

  it("are not drawn for the person's own other tabs", () => {
    const { views, deliver, meet } = twoPeople(['ann', 'ann']);
    meet();
    putCaret(views[0], HELLO_AFTER);
    deliver();
    expect(carets(views[1])).toEqual([]);
  });

  it('share positions only, never the words of the page or anybody\'s name (an encrypted page sends its states unsealed)', () => {
    const { people, views, deliver, meet } = twoPeople();
    meet();
    putCaret(views[0], 3, HELLO_AFTER);
    deliver();
    const sent = JSON.stringify(people[1].awareness.getStates().get(people[0].awareness.clientID));
    expect(Object.keys(JSON.parse(sent)).sort()).toEqual(['cursor', 'user']);
    expect(JSON.parse(sent).user).toEqual({ userId: 'ann' });
    for (const word of ['Hello', 'world', 'Second', 'Ann', 'Lee', '#']) expect(sent).not.toContain(word);
  });

  it('take a name that arrives after them', () => {
    const { people, views, deliver, meet } = twoPeople();
    people[1].view.people.set(lookup({}));
    meet();
    putCaret(views[0], HELLO_AFTER);
    deliver();
    expect(carets(views[1]).map((caret) => caret.name)).toEqual(['Someone']);
    people[1].view.people.set(lookup(NAMES));
    vi.runOnlyPendingTimers();
    expect(carets(views[1]).map((caret) => caret.name)).toEqual(['Ann Lee']);
  });
});

describe('a caret on a long page', () => {
  const BLOCKS = 600;
  const longPage = () => doc(...Array.from({ length: BLOCKS }, (_, i) => p('Block ' + i)));
  /** The position after "Block " in top-level block `index`. */
  const inBlock = (view: EditorView, index: number) => {
    let pos = 1;
    for (let i = 0; i < index; i++) pos += view.state.doc.child(0).child(i).nodeSize;
    return pos + 2 + 'Block '.length;
  };

  it('in a block still standing as a placeholder leaves drawing and typing alone, and shows once it is drawn', () => {
    const { views, deliver, meet } = twoPeople(['ann', 'bob'], longPage());
    meet();
    const far = BLOCKS - 10;
    putCaret(views[0], inBlock(views[0], far));
    deliver();
    const placeholder = views[1].dom.querySelector(`[data-deferred="${far}"]`);
    expect(placeholder).not.toBeNull();
    expect(carets(views[1])).toEqual([]);

    moveCaret(views[1], inBlock(views[1], 0));
    views[1].dispatch(views[1].state.tr.insertText('typed '));
    expect(views[1].state.doc.child(0).child(0).textContent).toBe('Block typed 0');
    deliver();
    expect(views[0].state.doc.child(0).child(0).textContent).toBe('Block typed 0');

    // The other person's caret is drawn once its block is.
    moveCaret(views[1], inBlock(views[1], far - 5));
    vi.runOnlyPendingTimers();
    expect(carets(views[1]).map((caret) => caret.userId)).toEqual(['ann']);
  });
});

describe("other people's carets on a long page", () => {
  const BLOCKS = READ_IN_STEPS_ABOVE + 500;
  const readToEnd = (view: EditorView) => {
    for (let turn = 0; unreadBlocks(view.state) > 0; turn++) {
      if (turn > 1000) throw new Error('never read to its end');
      vi.runOnlyPendingTimers();
    }
  };

  it('wait for the page to be read when the caret stands in its unread part, then appear there', () => {
    const page = doc(...Array.from({ length: BLOCKS }, (_, i) => p('Block ' + i)));
    const linked = linkedPeople(['ann', 'bob'], NAMES, (ydoc: Y.Doc) => writeFragment(ydoc.getXmlFragment('content'), page, 'storage'));
    cleanup = linked.destroy;
    const [ann, bob] = linked.people;
    const annView = mountEditor(ann.doc, 'w:p', { presence: ann.view });
    readToEnd(annView);
    linked.join(ann);
    linked.join(bob);
    const nearEnd = annView.state.doc.content.size - 4;
    putCaret(annView, nearEnd);
    vi.runOnlyPendingTimers();
    linked.deliver();
    // Bob opens the page while Ann's caret is in the part he has not read yet.
    const bobView = mountEditor(bob.doc, 'w:p', { presence: bob.view });
    expect(unreadBlocks(bobView.state)).toBeGreaterThan(0);
    expect(carets(bobView)).toEqual([]);
    readToEnd(bobView);
    // Drawn once its block is, as for any far block.
    moveCaret(bobView, nearEnd - 40);
    vi.runOnlyPendingTimers();
    expect(carets(bobView).map((caret) => caret.userId)).toEqual(['ann']);
  });
});
