// One undo step per action across the database document and the index document. Each manager stamps its newest
// stack item with a rising counter and the id of the action that made it; undo takes the manager whose top item is
// newest, and with it every manager whose top item carries the same action id. Undo events carry no transaction
// meta, so the action id in force is held here while an action runs and copied by the stack-item listeners.
import * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../documents/origins';
import { metaMap, propertiesMap, rowsMap, viewsMap } from './layout';

/** The workspace's undo manager of the index document (the sidebar's own, never a second one). */
export interface IndexUndo {
  undo: Y.UndoManager;
}

const STAMP = 'stamp';
const ACTION = 'actionId';

/** The undo manager of one database document. Templates are outside undo. */
export function createDatabaseUndo(dbDoc: Y.Doc): Y.UndoManager {
  return new Y.UndoManager([propertiesMap(dbDoc), rowsMap(dbDoc), viewsMap(dbDoc), metaMap(dbDoc)], {
    trackedOrigins: new Set([ORIGIN_LOCAL]),
    captureTimeout: 500,
  });
}

type StackEvent = { stackItem: { meta: Map<string, unknown> }; type: 'undo' | 'redo' };

// One count for every combined undo: the workspace's index manager outlives each screen's combined undo, and a
// database opened again must stamp its new items above the ones an earlier opening left on that manager.
let counter = 0;

export class CombinedUndo {
  private action: string | null = null;
  private readonly detach: Array<() => void> = [];

  constructor(readonly managers: readonly Y.UndoManager[]) {
    for (const manager of managers) {
      const stamp = (event: StackEvent) => {
        counter += 1;
        event.stackItem.meta.set(STAMP, counter);
        if (!event.stackItem.meta.has(ACTION) && this.action !== null) event.stackItem.meta.set(ACTION, this.action);
      };
      manager.on('stack-item-added', stamp);
      manager.on('stack-item-updated', stamp);
      this.detach.push(() => {
        manager.off('stack-item-added', stamp);
        manager.off('stack-item-updated', stamp);
      });
    }
  }

  /** Runs an action: its stack items, in every manager, carry its id. */
  runAction<T>(actionId: string, work: () => T): T {
    this.stopCapturing();
    const previous = this.action;
    this.action = actionId;
    try {
      return work();
    } finally {
      this.action = previous;
      this.stopCapturing();
    }
  }

  stopCapturing(): void {
    for (const manager of this.managers) manager.stopCapturing();
  }

  canUndo(): boolean {
    return this.managers.some((manager) => manager.undoStack.length > 0);
  }

  canRedo(): boolean {
    return this.managers.some((manager) => manager.redoStack.length > 0);
  }

  undo(): boolean {
    return this.step('undoStack');
  }

  redo(): boolean {
    return this.step('redoStack');
  }

  private step(stack: 'undoStack' | 'redoStack'): boolean {
    const top = (manager: Y.UndoManager) => manager[stack].at(-1);
    let newest: Y.UndoManager | undefined;
    let newestStamp = -1;
    for (const manager of this.managers) {
      const stamp = top(manager)?.meta.get(STAMP);
      if (typeof stamp === 'number' && stamp > newestStamp) {
        newest = manager;
        newestStamp = stamp;
      } else if (stamp === undefined && top(manager) && newest === undefined) newest = manager;
    }
    if (!newest) return false;
    const actionId = top(newest)!.meta.get(ACTION);
    // Items without an action id never match each other: only the newest one goes.
    const together =
      typeof actionId === 'string'
        ? this.managers.filter((manager) => manager === newest || top(manager)?.meta.get(ACTION) === actionId)
        : [newest];
    this.stopCapturing();
    const previous = this.action;
    this.action = typeof actionId === 'string' ? actionId : null;
    try {
      for (const manager of together) {
        if (stack === 'undoStack') manager.undo();
        else manager.redo();
      }
    } finally {
      this.action = previous;
      this.stopCapturing();
    }
    return true;
  }

  destroy(): void {
    for (const detach of this.detach) detach();
  }
}
