// The index document's layout and its node record.
//
// Top-level maps: `nodes` (node id -> Y.Map of node fields), `settings` (workspace settings), `templates` (template
// id -> Y.Map of template fields). A node field is stored only when set; "nothing" deletes the key, and reading
// fills in the defaults below, so old or partial nodes written by other clients always read as whole records.
import { isCoverValue } from './cover';
import * as Y from 'yjs';

export type NodeKind = 'page' | 'folder' | 'database';

export interface NodeOrigin {
  /** "capture": saved from outside the app (a clipped web page). */
  by: 'user' | 'ai' | 'capture';
  reviewed: boolean;
  sourceUrl?: string;
  capturedAt?: number;
  model?: string;
}

export type CoverKind = 'gallery' | 'blob' | 'url';

export interface NodeCover {
  kind: CoverKind;
  value: string;
  positionY: number;
}

export interface NodeRecord {
  id: string;
  kind: NodeKind;
  title: string;
  icon?: string;
  parentId: string | null;
  order: string;
  movedAt: number;
  origin: NodeOrigin;
  journalDate?: string;
  mode?: 'canvas';
  cover?: NodeCover;
  description?: string;
  fullWidth?: true;
  trashedAt?: number;
  trashedWith?: string;
  archivedFrom?: string | null;
  encrypted?: true;
  createdAt: number;
  createdBy: string;
  updatedAt: number;
}

export interface WorkspaceSettings {
  name: string;
  icon?: string;
  inboxFolderId?: string;
  archiveFolderId?: string;
}

export const DEFAULT_ORIGIN: NodeOrigin = { by: 'user', reviewed: true };

export function nodesMap(doc: Y.Doc): Y.Map<Y.Map<unknown>> {
  return doc.getMap('nodes');
}

export function settingsMap(doc: Y.Doc): Y.Map<unknown> {
  return doc.getMap('settings');
}

export function templatesMap(doc: Y.Doc): Y.Map<Y.Map<unknown>> {
  return doc.getMap('templates');
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function integer(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function readOrigin(value: unknown): NodeOrigin {
  if (typeof value !== 'object' || value === null) return { ...DEFAULT_ORIGIN };
  const stored = value as Record<string, unknown>;
  const origin: NodeOrigin = {
    by: stored.by === 'ai' || stored.by === 'capture' ? stored.by : 'user',
    reviewed: typeof stored.reviewed === 'boolean' ? stored.reviewed : true,
  };
  if (typeof stored.sourceUrl === 'string') origin.sourceUrl = stored.sourceUrl;
  if (typeof stored.capturedAt === 'number') origin.capturedAt = stored.capturedAt;
  if (typeof stored.model === 'string') origin.model = stored.model;
  return origin;
}

export function isDefaultOrigin(origin: NodeOrigin): boolean {
  return (
    origin.by === 'user' &&
    origin.reviewed === true &&
    origin.sourceUrl === undefined &&
    origin.capturedAt === undefined &&
    origin.model === undefined
  );
}

function readCover(value: unknown): NodeCover | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const cover = value as Record<string, unknown>;
  if (!isCoverValue(cover.kind, cover.value)) return undefined;
  return { kind: cover.kind, value: cover.value as string, positionY: integer(cover.positionY) ?? 50 };
}

export function readKind(value: unknown): NodeKind {
  return value === 'folder' || value === 'database' ? value : 'page';
}

/** The record of one stored node map, with every default filled in. */
export function readNode(id: string, map: Y.Map<unknown>): NodeRecord {
  const record: NodeRecord = {
    id,
    kind: readKind(map.get('kind')),
    title: text(map.get('title')) ?? '',
    parentId: text(map.get('parentId')) ?? null,
    order: text(map.get('order')) ?? '',
    movedAt: integer(map.get('movedAt')) ?? 0,
    origin: readOrigin(map.get('origin')),
    createdAt: integer(map.get('createdAt')) ?? 0,
    createdBy: text(map.get('createdBy')) ?? '',
    updatedAt: integer(map.get('updatedAt')) ?? 0,
  };
  const icon = text(map.get('icon'));
  if (icon !== undefined) record.icon = icon;
  const journalDate = text(map.get('journalDate'));
  if (journalDate !== undefined) record.journalDate = journalDate;
  if (map.get('mode') === 'canvas') record.mode = 'canvas';
  const cover = readCover(map.get('cover'));
  if (cover) record.cover = cover;
  const description = text(map.get('description'));
  if (description !== undefined) record.description = description;
  if (map.get('fullWidth') === true) record.fullWidth = true;
  const trashedAt = integer(map.get('trashedAt'));
  if (trashedAt !== undefined) record.trashedAt = trashedAt;
  const trashedWith = text(map.get('trashedWith'));
  if (trashedWith !== undefined) record.trashedWith = trashedWith;
  if (map.has('archivedFrom')) record.archivedFrom = text(map.get('archivedFrom')) ?? null;
  if (map.get('encrypted') === true) record.encrypted = true;
  return record;
}

/** Sets a field, or deletes it for "nothing" (undefined or null), writing only when the value changes. */
export function setField(map: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined || value === null) {
    if (map.has(key)) map.delete(key);
    return;
  }
  if (typeof value !== 'object' && map.get(key) === value) return;
  map.set(key, value);
}

export function readSettingsMap(doc: Y.Doc): WorkspaceSettings {
  const settings = settingsMap(doc);
  const result: WorkspaceSettings = { name: text(settings.get('name')) ?? '' };
  const icon = text(settings.get('icon'));
  if (icon !== undefined) result.icon = icon;
  const inbox = text(settings.get('inboxFolderId'));
  if (inbox !== undefined) result.inboxFolderId = inbox;
  const archive = text(settings.get('archiveFolderId'));
  if (archive !== undefined) result.archiveFolderId = archive;
  return result;
}
