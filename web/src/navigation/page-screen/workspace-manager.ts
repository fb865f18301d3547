// The document manager of the workspace the page screen shows: the one the start resolution parked, else a new
// one over the store. Screens of one workspace share it while any of them is mounted; when the last one goes it is
// parked, so the next page of the same workspace opens without loading everything again.

import { createDocManager, type DocManager } from '../../documents/doc-manager';
import { parkDocManager, takeDocManager } from '../../documents/doc-handoff';
import type { DocumentStore } from '../../documents/store-port';

const PARK_MS = 10000;

interface Shared {
  manager: DocManager;
  users: number;
}

const shared = new Map<string, Shared>();

export function acquireDocManager(store: DocumentStore, workspaceId: string): DocManager {
  let entry = shared.get(workspaceId);
  if (!entry) {
    entry = { manager: takeDocManager(workspaceId) ?? createDocManager({ store, workspaceId }), users: 0 };
    shared.set(workspaceId, entry);
  }
  entry.users++;
  return entry.manager;
}

export function releaseDocManager(workspaceId: string, manager: DocManager): void {
  const entry = shared.get(workspaceId);
  if (!entry || entry.manager !== manager) return;
  entry.users--;
  if (entry.users > 0) return;
  shared.delete(workspaceId);
  parkDocManager(workspaceId, manager, PARK_MS);
}
