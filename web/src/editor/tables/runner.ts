// Table commands run as single undo steps, with refusals told through the host's notice.

import { undoManagerOf } from '../core/collaboration';
import type { EditorContext } from '../core/editor-context';
import type { Command } from '../core/structure';
import { runTableEdit, type TableEdit } from './commands';

/** Runs table commands as single undo steps, refusals going to the host's notice. */
export interface TableRunner {
  run(edit: TableEdit): Command;
  /** Stops undo capturing, so that what comes next starts a step of its own. */
  boundary(): void;
  /** Keeps the current undo step open until the returned function is called (a drag's changes). */
  holdOpen(): () => void;
  notice(text: string): void;
}

export function tableRunner(context: Pick<EditorContext, 'fragment' | 'callbacks'>): TableRunner {
  const boundary = (): void => {
    if (context.fragment) undoManagerOf(context.fragment)?.stopCapturing();
  };
  const notice = (text: string): void => context.callbacks.onNotice?.(text);
  const holdOpen = (): (() => void) => {
    const manager = context.fragment ? undoManagerOf(context.fragment) : undefined;
    if (!manager) return () => {};
    const timeout = manager.captureTimeout;
    manager.captureTimeout = Number.MAX_SAFE_INTEGER;
    return () => {
      manager.captureTimeout = timeout;
    };
  };
  return {
    boundary,
    holdOpen,
    notice,
    run: (edit) => (state, dispatch) =>
      runTableEdit(
        state,
        dispatch &&
          ((tr) => {
            boundary();
            dispatch(tr);
            boundary();
          }),
        edit,
        notice,
      ),
  };
}

