// Whether the editor takes input: the host's setting and, for a moment, the editor's own (a long paste is
// inserted while nobody can type into it). Either one can make it read-only.

import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';

interface ReadOnlyState {
  host: boolean;
  busy: boolean;
}

export const readOnlyKey = new PluginKey<ReadOnlyState>('readOnly');

export function readOnlyPlugin(hostReadOnly: boolean): Plugin<ReadOnlyState> {
  return new Plugin<ReadOnlyState>({
    key: readOnlyKey,
    state: {
      init: () => ({ host: hostReadOnly, busy: false }),
      apply: (tr, value) => {
        const change = tr.getMeta(readOnlyKey) as Partial<ReadOnlyState> | undefined;
        return change ? { ...value, ...change } : value;
      },
    },
    props: {
      editable: (state) => {
        const value = readOnlyKey.getState(state);
        return !(value?.host || value?.busy);
      },
    },
  });
}

export function isReadOnly(state: EditorState): boolean {
  const value = readOnlyKey.getState(state);
  return Boolean(value?.host || value?.busy);
}

/** Whether a long paste is going in. */
export function isBusy(state: EditorState): boolean {
  return Boolean(readOnlyKey.getState(state)?.busy);
}

export function setBusy(tr: Transaction, busy: boolean): Transaction {
  return tr.setMeta(readOnlyKey, { busy }).setMeta('addToHistory', false);
}

export function setHostReadOnly(tr: Transaction, readOnly: boolean): Transaction {
  return tr.setMeta(readOnlyKey, { host: readOnly }).setMeta('addToHistory', false);
}
