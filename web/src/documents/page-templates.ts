// Page templates in the index document's map `templates`: template id -> map {name, description?, icon?, cover?,
// fullWidth?, order, createdAt, createdBy, updatedAt}. Fields that are "nothing" are not stored. Each change is one
// transaction with origin "local"; the content of a template is the page document of the same id.

import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { templatesMap, type NodeCover } from '../model/node-record';
import { compareByOrder, keyAfter, keyBetween } from './order-keys';
import { ORIGIN_LOCAL } from './origins';
import { checkCover } from './tree-changes';

export interface TemplateRecord {
  id: string;
  name: string;
  description?: string;
  icon?: string;
  cover?: NodeCover;
  fullWidth?: true;
  order: string;
  createdAt: number;
  updatedAt: number;
  createdBy: string;
}

export interface NewTemplateInput {
  name: string;
  description?: string;
  icon?: string;
  cover?: NodeCover;
  fullWidth?: boolean;
  /** Placed right after this template; at the end without it. */
  after?: string;
  userId: string;
}

export interface TemplatePatch {
  name?: string;
  description?: string;
  icon?: string;
  cover?: NodeCover | null;
  fullWidth?: boolean;
}

export const unknownTemplate = (id: string) => new Error('Unknown template: ' + id);

const now = () => Date.now();
const nonEmptyText = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);
const finite = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Read leniently: a known kind and a non-empty value, the position clamped to 0..100 (else 50). */
function readTemplateCover(value: unknown): NodeCover | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const cover = value as Record<string, unknown>;
  if (cover.kind !== 'gallery' && cover.kind !== 'blob' && cover.kind !== 'url') return undefined;
  if (typeof cover.value !== 'string' || cover.value === '') return undefined;
  const y = typeof cover.positionY === 'number' && Number.isFinite(cover.positionY) ? Math.min(100, Math.max(0, cover.positionY)) : 50;
  return { kind: cover.kind, value: cover.value, positionY: y };
}

export function readTemplate(id: string, map: Y.Map<unknown>): TemplateRecord {
  const record: TemplateRecord = {
    id,
    name: typeof map.get('name') === 'string' ? (map.get('name') as string) : '',
    order: typeof map.get('order') === 'string' ? (map.get('order') as string) : '',
    createdAt: finite(map.get('createdAt')),
    updatedAt: finite(map.get('updatedAt')),
    createdBy: typeof map.get('createdBy') === 'string' ? (map.get('createdBy') as string) : '',
  };
  const description = nonEmptyText(map.get('description'));
  if (description !== undefined) record.description = description;
  const icon = nonEmptyText(map.get('icon'));
  if (icon !== undefined) record.icon = icon;
  const cover = readTemplateCover(map.get('cover'));
  if (cover) record.cover = cover;
  if (map.get('fullWidth') === true) record.fullWidth = true;
  return record;
}

export function listPageTemplates(doc: Y.Doc): TemplateRecord[] {
  const records: TemplateRecord[] = [];
  templatesMap(doc).forEach((value, id) => {
    if (value instanceof Y.Map) records.push(readTemplate(id, value));
  });
  return records.sort((a, b) => compareByOrder(a.order, a.id, b.order, b.id));
}

export function getPageTemplate(doc: Y.Doc, id: string): TemplateRecord | undefined {
  const value = templatesMap(doc).get(id);
  return value instanceof Y.Map ? readTemplate(id, value) : undefined;
}

function setOrDelete(map: Y.Map<unknown>, key: string, value: unknown): void {
  if (value === undefined || value === null || value === '') map.delete(key);
  else map.set(key, value);
}

export function createPageTemplate(doc: Y.Doc, input: NewTemplateInput): TemplateRecord {
  if (input.cover) checkCover(input.cover);
  const list = listPageTemplates(doc);
  let order: string;
  if (input.after !== undefined) {
    const at = list.findIndex((record) => record.id === input.after);
    if (at < 0) throw unknownTemplate(input.after);
    order = keyBetween(list[at].order, list[at + 1]?.order ?? null);
  } else {
    order = keyAfter(list[list.length - 1]?.order ?? null);
  }
  const id = newId();
  const time = now();
  doc.transact(() => {
    const map = new Y.Map<unknown>();
    templatesMap(doc).set(id, map);
    map.set('name', input.name.trim());
    setOrDelete(map, 'description', input.description?.trim());
    setOrDelete(map, 'icon', input.icon);
    if (input.cover) map.set('cover', { ...input.cover });
    if (input.fullWidth) map.set('fullWidth', true);
    map.set('order', order);
    map.set('createdAt', time);
    map.set('updatedAt', time);
    map.set('createdBy', input.userId);
  }, ORIGIN_LOCAL);
  return getPageTemplate(doc, id)!;
}

export function updatePageTemplate(doc: Y.Doc, id: string, patch: TemplatePatch): void {
  if (patch.cover) checkCover(patch.cover);
  const map = templatesMap(doc).get(id);
  if (!(map instanceof Y.Map)) throw unknownTemplate(id);
  doc.transact(() => {
    if ('name' in patch && patch.name !== undefined) map.set('name', patch.name.trim());
    if ('description' in patch) setOrDelete(map, 'description', patch.description?.trim());
    if ('icon' in patch) setOrDelete(map, 'icon', patch.icon);
    if ('cover' in patch) setOrDelete(map, 'cover', patch.cover ? { ...patch.cover } : null);
    if ('fullWidth' in patch) setOrDelete(map, 'fullWidth', patch.fullWidth === true ? true : null);
    map.set('updatedAt', now());
  }, ORIGIN_LOCAL);
}

export function deletePageTemplate(doc: Y.Doc, id: string): boolean {
  if (!templatesMap(doc).has(id)) return false;
  doc.transact(() => templatesMap(doc).delete(id), ORIGIN_LOCAL);
  return true;
}

export const DATE_PLACEHOLDER = '{{date}}';

/** Every "{{date}}" in the text replaced by the day; an absent text becomes empty. */
export function fillDate(text: string | undefined, day: string): string {
  return (text ?? '').split(DATE_PLACEHOLDER).join(day);
}
