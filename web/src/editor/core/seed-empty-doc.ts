// `seedEmptyDoc`: an empty fragment gets one group with one empty paragraph before anything is typed, written
// with its own origin so that the document manager and readers can tell it from an edit.

import { Plugin } from '@tiptap/pm/state';
import { seedFragment } from '../schema';
import type { EditorExtension } from './extensions';

export const seedEmptyDoc: EditorExtension = {
  name: 'seedEmptyDoc',
  plugins: (context) => {
    const fragment = context.fragment;
    if (!fragment) return [];
    return [
      new Plugin({
        view: (view) => {
          if (view.editable && fragment.length === 0) seedFragment(fragment);
          return {};
        },
      }),
    ];
  },
};
