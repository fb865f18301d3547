// How the workspace home and each folder view are shown on this device: layout, grouping and sort, kept in
// localStorage under "norvane:folder-view:" + workspace id + ":" + folder id (or "all"), as {v: 1, layout, group,
// sort}. Anything unreadable gives the defaults, member by member.

export type ViewLayout = 'list' | 'cards';
export type ViewGroup = 'none' | 'type' | 'date';
export type ViewSort = 'updated' | 'created' | 'title';

export interface ViewSettings {
  layout: ViewLayout;
  group: ViewGroup;
  sort: ViewSort;
}

export const DEFAULT_VIEW: ViewSettings = { layout: 'list', group: 'none', sort: 'updated' };

const CHOICES: { [K in keyof ViewSettings]: readonly ViewSettings[K][] } = {
  layout: ['list', 'cards'],
  group: ['none', 'type', 'date'],
  sort: ['updated', 'created', 'title'],
};

export function viewKey(workspaceId: string, folderId: string | null): string {
  return 'norvane:folder-view:' + workspaceId + ':' + (folderId ?? 'all');
}

function pick<K extends keyof ViewSettings>(stored: Record<string, unknown>, key: K): ViewSettings[K] {
  const value = stored[key];
  return (CHOICES[key] as readonly unknown[]).includes(value) ? (value as ViewSettings[K]) : DEFAULT_VIEW[key];
}

export function parseViewSettings(raw: string | null): ViewSettings {
  if (raw === null) return { ...DEFAULT_VIEW };
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
  } catch {
    return { ...DEFAULT_VIEW };
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored) || (stored as { v?: unknown }).v !== 1) return { ...DEFAULT_VIEW };
  const record = stored as Record<string, unknown>;
  return { layout: pick(record, 'layout'), group: pick(record, 'group'), sort: pick(record, 'sort') };
}

export function readViewSettings(storage: Storage, workspaceId: string, folderId: string | null): ViewSettings {
  try {
    return parseViewSettings(storage.getItem(viewKey(workspaceId, folderId)));
  } catch {
    return { ...DEFAULT_VIEW };
  }
}

export function writeViewSettings(storage: Storage, workspaceId: string, folderId: string | null, settings: ViewSettings): void {
  try {
    storage.setItem(viewKey(workspaceId, folderId), JSON.stringify({ v: 1, layout: settings.layout, group: settings.group, sort: settings.sort }));
  } catch {
    // Storage full or refused: the choice lasts for this screen only.
  }
}
