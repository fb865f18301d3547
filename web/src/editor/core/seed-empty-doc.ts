// `seedEmptyDoc`: an empty fragment gets one group with one empty paragraph just before the first edit, written
// with its own origin so that the document manager and readers can tell it from an edit. Seeding at the first
// input rather than on opening keeps a page that is only looked at out of the store, and makes it rare that two
// tabs opening the same new page both seed it.

import { Plugin } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { seedFragment } from '../schema';
import type { EditorExtension } from './extensions';

const FIRST_INPUT_EVENTS = ['keydown', 'beforeinput', 'paste', 'drop', 'compositionstart', 'cut'] as const;

export const seedEmptyDoc: EditorExtension = {
  name: 'seedEmptyDoc',
  plugins: (context) => {
    const fragment = context.fragment;
    if (!fragment) return [];
    // Runs before the editor's own handling of the event, so the edit lands in the seeded paragraph.
    const seed = (view: EditorView): boolean => {
      if (view.editable && fragment.length === 0) seedFragment(fragment);
      return false;
    };
    return [
      new Plugin({
        props: { handleDOMEvents: Object.fromEntries(FIRST_INPUT_EVENTS.map((name) => [name, seed])) },
      }),
    ];
  },
};
