// `blockKeymap`: the structure keys, undo and redo, and the base editing keys underneath.

import { baseKeymap, chainCommands } from '@tiptap/pm/commands';
import { keymap } from '@tiptap/pm/keymap';
import { goToNextCell } from '@tiptap/pm/tables';
import { redo, undo } from './collaboration';
import type { EditorExtension } from './extensions';
import {
  backspace,
  codeTab,
  deleteForward,
  enter,
  exitCode,
  indent,
  lineBreak,
  outdent,
  selectAllInSteps,
  type Command,
} from './structure';

const inTable: Command = (state) => {
  const $from = state.selection.$from;
  for (let depth = $from.depth; depth > 0; depth--) if ($from.node(depth).type.name === 'table') return true;
  return false;
};

// In a table, Tab only ever moves between cells; at the last cell it stays rather than indenting the table.
const cell = (direction: 1 | -1): Command => (state, dispatch) => {
  if (!inTable(state)) return false;
  goToNextCell(direction)(state, dispatch);
  return true;
};

export function blockKeys(): Record<string, Command> {
  return {
    Enter: enter,
    'Shift-Enter': lineBreak,
    'Mod-Enter': exitCode,
    Backspace: backspace,
    Delete: deleteForward,
    Tab: chainCommands(cell(1), codeTab, indent),
    'Shift-Tab': chainCommands(cell(-1), outdent),
    'Mod-z': undo,
    'Mod-y': redo,
    'Shift-Mod-z': redo,
    'Mod-a': selectAllInSteps,
  };
}

export const blockKeymap: EditorExtension = {
  name: 'blockKeymap',
  priority: 200,
  plugins: () => [keymap(blockKeys()), keymap(baseKeymap)],
};
