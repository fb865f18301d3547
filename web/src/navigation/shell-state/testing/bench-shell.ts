// The docked desktop shell and a ready workspace over given documents, for benchmarks that mount a screen alone.
import * as Y from 'yjs';
import type { DocManager } from '../../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../../documents/origins';
import { nodesMap, settingsMap } from '../../../model/node-record';
import type { WorkspaceValue } from '../../../workspaces/workspace-provider';
import { createAiPane } from '../ai-pane';
import { createSidebarController } from '../sidebar-controller';
import { createValueStore } from '../value-store';

export function benchShell() {
  return {
    isMobile: false,
    sidebar: createSidebarController({ docked: true, onDockedChange: () => {} }),
    toggleSidebar: () => {},
    renaming: createValueStore<string | null>(null),
    moving: createValueStore<string | null>(null),
    aiPane: createAiPane(),
  };
}

export function benchWorkspace(index: Y.Doc, user: Y.Doc): WorkspaceValue {
  const undo = new Y.UndoManager([nodesMap(index), settingsMap(index)], { trackedOrigins: new Set([ORIGIN_LOCAL]) });
  return { workspaceId: 'bench', info: { id: 'bench', name: 'Bench', createdAt: 0 }, docs: {} as DocManager, indexDoc: index, userDoc: user, userId: 'u', signedOut: false, undo };
}
