// `remoteCursors`: other people's carets and selections, from the document's awareness, through the binding's
// cursor plugin. The plugin keeps its caret in the state field "cursor" beside the presence's `user` ({userId}),
// and only while the editor has the focus. It sees the awareness through `PeopleAwareness`, which follows the
// awareness the host has now, shows only other people (never the person's own other tabs) and fills in their
// names and colours locally, so that nothing but positions travels in the state.
//
// Finding the caret's position in the document walks the page from its start (about a millisecond on ten thousand
// paragraphs): it is done only while somebody else is there to see it, and at most once per interval at which the
// presence sends, a little after the caret moved.
import { Plugin, type StateField } from '@tiptap/pm/state';
import { DecorationSet, type EditorView } from '@tiptap/pm/view';
import { yCursorPlugin } from 'y-prosemirror';
import type { Awareness } from 'y-protocols/awareness';
import { writeHeld } from '../../documents/held-writes';
import { boundDoc } from './collaboration';
import { otherStates, watchOthers, type DocPresence } from './doc-presence';
import type { EditorExtension } from './extensions';
import { unreadBlocks } from './late-read';

export const CURSOR_FIELD = 'cursor';
/** How long after a move the caret is shared; the presence sends no more often than this anyway. */
export const CARET_SHARE_MS = 100;

interface ShownUser {
  userId: string;
  name: string;
  color: string;
}

/** The part of an awareness the cursor plugin uses, over other people only. */
export class PeopleAwareness {
  private readonly listeners = new Set<() => void>();
  private stopWatching: (() => void) | null = null;

  constructor(private readonly presence: DocPresence) {}

  /** Whether anybody else is on the document. */
  get present(): boolean {
    const awareness = this.presence.awareness.get();
    return awareness !== null && otherStates(awareness, this.presence.userId).length > 0;
  }

  getStates(): Map<number, { cursor: unknown; user: ShownUser }> {
    const awareness = this.presence.awareness.get();
    const states = new Map<number, { cursor: unknown; user: ShownUser }>();
    if (!awareness) return states;
    const look = this.presence.people.get();
    for (const { clientId, userId, state } of otherStates(awareness, this.presence.userId)) {
      // Fresh objects: the plugin writes defaults into the user it is given.
      if (state[CURSOR_FIELD] != null) states.set(clientId, { cursor: state[CURSOR_FIELD], user: { userId, ...look(userId) } });
    }
    return states;
  }

  getLocalState(): Record<string, unknown> | null {
    return this.presence.awareness.get()?.getLocalState() ?? null;
  }

  /** Does nothing before the page screen has joined the presence: the state then names no user. */
  setLocalStateField(field: string, value: unknown): void {
    this.presence.awareness.get()?.setLocalStateField(field, value);
  }

  on(_event: 'change', listener: () => void): void {
    this.listeners.add(listener);
    this.stopWatching ??= watchOthers(this.presence, () => this.listeners.forEach((each) => each()));
  }

  off(_event: 'change', listener: () => void): void {
    this.listeners.delete(listener);
    if (this.listeners.size > 0) return;
    this.stopWatching?.();
    this.stopWatching = null;
  }
}

function caretElement(user: ShownUser): HTMLElement {
  const caret = document.createElement('span');
  caret.className = 'remote-caret';
  caret.dataset.remoteCursor = user.userId;
  caret.setAttribute('aria-hidden', 'true');
  paint(caret, user);
  return caret;
}

/** The name is drawn from an attribute, so that it is no part of the editor's text. */
function paint(caret: HTMLElement, user: { name: string; color: string }): void {
  caret.dataset.name = user.name;
  caret.style.setProperty('--person-color', user.color);
}

function selectionAttrs(user: ShownUser) {
  return { class: 'remote-selection', style: `background-color: ${user.color}33` };
}

/** Carets keep their element while their person moves, so a name that arrives later is written into them. */
function renameCarets(view: EditorView, presence: DocPresence): void {
  const look = presence.people.get();
  for (const caret of view.dom.querySelectorAll<HTMLElement>('[data-remote-cursor]')) paint(caret, look(caret.dataset.remoteCursor!));
}

export function remoteCursorsPlugin(presence: DocPresence): Plugin {
  const people = new PeopleAwareness(presence);
  const cursors = yCursorPlugin(people as unknown as Awareness, {
    awarenessStateFilter: () => true,
    cursorBuilder: caretElement,
    selectionBuilder: selectionAttrs,
  }, CURSOR_FIELD);
  // The unread blocks of a long page still being read have no editor nodes, so no caret can stand there yet: the
  // carets are drawn once it is read (its last slice is a change of the binding, which draws them afresh).
  const field = cursors.spec.state as StateField<DecorationSet>;
  const { init, apply } = field;
  field.init = (config, state) => (unreadBlocks(state) > 0 ? DecorationSet.empty : init.call(field, config, state));
  field.apply = (tr, value, old, state) => (unreadBlocks(state) > 0 ? DecorationSet.empty : apply.call(field, tr, value, old, state));
  const makeView = cursors.spec.view!;
  return new Plugin({
    ...cursors.spec,
    view(view) {
      const inner = makeView(view);
      let timer: ReturnType<typeof setTimeout> | null = null;
      const publish = () => {
        if (timer !== null || !people.present) return;
        timer = setTimeout(() => {
          timer = null;
          if (view.isDestroyed) return;
          // The caret is sent as a place in the document, so keys still held for it are written first.
          const doc = boundDoc(view.state);
          if (doc) writeHeld(doc);
          inner.update?.(view, view.state);
        }, CARET_SHARE_MS);
      };
      const stopWatching = watchOthers(presence, publish);
      const stopNames = presence.people.subscribe(() => renameCarets(view, presence));
      return {
        update: publish,
        destroy() {
          if (timer !== null) clearTimeout(timer);
          stopWatching();
          stopNames();
          inner.destroy?.();
        },
      };
    },
  });
}

export const remoteCursors: EditorExtension = {
  name: 'remoteCursors',
  plugins: (context) => (context.presence ? [remoteCursorsPlugin(context.presence)] : []),
};
