// `blockKeymap`: the structure keys, undo and redo, and the base editing keys underneath.

import { baseKeymap, chainCommands } from '@tiptap/pm/commands';
import { keymap } from '@tiptap/pm/keymap';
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
  toPageEnd,
  toPageStart,
  type Command,
} from './structure';

export function blockKeys(): Record<string, Command> {
  return {
    Enter: enter,
    'Shift-Enter': lineBreak,
    'Mod-Enter': exitCode,
    Backspace: backspace,
    Delete: deleteForward,
    Tab: chainCommands(codeTab, indent),
    'Shift-Tab': outdent,
    'Mod-z': undo,
    'Mod-y': redo,
    'Shift-Mod-z': redo,
    'Mod-a': selectAllInSteps,
    'Mod-End': toPageEnd(false),
    'Mod-ArrowDown': toPageEnd(false),
    'Shift-Mod-End': toPageEnd(true),
    'Mod-Home': toPageStart(false),
    'Mod-ArrowUp': toPageStart(false),
    'Shift-Mod-Home': toPageStart(true),
  };
}

export const blockKeymap: EditorExtension = {
  name: 'blockKeymap',
  priority: 200,
  plugins: () => [keymap(blockKeys()), keymap(baseKeymap)],
};
