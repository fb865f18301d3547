// Row templates and rows made from them. Template changes are outside undo: the database's undo manager does not
// track the templates map.
import * as Y from 'yjs';
import { newId } from '../model/new-id';
import { checkCover } from '../documents/tree-changes';
import { isRealDay } from './dates';
import { DatabaseError } from './errors';
import { metaMap, templatesMap, titleProperty, type RowCover, type RowTemplate } from './layout';
import { orderBetween } from './order-between';
import { childMap, properties, property, templateMap, type OpContext } from './op-context';
import { readRow, readTemplates } from './snapshot';
import { ME_MARKER, TODAY_MARKER, templateCell } from './templates-read';
import { validateCell } from './cells';

/** Template changes carry an origin of their own, which no undo manager tracks. */
export const ORIGIN_TEMPLATES = 'templates';

function transactDb<T>(ctx: OpContext, change: () => T): T {
  let result!: T;
  ctx.dbDoc.transact(() => {
    result = change();
  }, ORIGIN_TEMPLATES);
  return result;
}

export interface TemplateInput {
  name?: string;
  defaultTitle?: string | null;
  icon?: string | null;
  cover?: RowCover | null;
}

function checkTemplateCover(cover: RowCover | null | undefined): void {
  if (!cover) return;
  try {
    checkCover(cover);
  } catch (error) {
    throw new DatabaseError((error as Error).message);
  }
}

function writeFields(map: Y.Map<unknown>, input: TemplateInput, now: number): void {
  if (input.name !== undefined) map.set('name', input.name.trim());
  for (const key of ['defaultTitle', 'icon'] as const) {
    if (input[key] === undefined) continue;
    if (input[key] === null || input[key] === '') map.delete(key);
    else map.set(key, input[key]);
  }
  if (input.cover !== undefined) {
    if (input.cover === null) map.delete('cover');
    else map.set('cover', { ...input.cover });
  }
  map.set('updatedAt', now);
}

export function templates(ctx: OpContext): RowTemplate[] {
  return readTemplates(ctx.dbDoc, properties(ctx));
}

export function addTemplate(ctx: OpContext, input: TemplateInput): string {
  checkTemplateCover(input.cover);
  const id = newId();
  const order = orderBetween(templates(ctx));
  transactDb(ctx, () => {
    const map = new Y.Map<unknown>();
    templatesMap(ctx.dbDoc).set(id, map);
    map.set('name', (input.name ?? '').trim());
    map.set('order', order);
    map.set('createdAt', ctx.now());
    map.set('createdBy', ctx.userId);
    map.set('cells', new Y.Map());
    writeFields(map, input, ctx.now());
  });
  return id;
}

/**
 * A new template from a row: named after the row's title, with its icon, cover and every cell a template can hold
 * (computed and read-only kinds are left out). The row's page content is the caller's to copy.
 */
export function templateFromRow(ctx: OpContext, rowId: string): string {
  const list = properties(ctx);
  const row = readRow(ctx.dbDoc, list, rowId, ctx.indexDoc, ctx.dbId);
  if (!row) throw new DatabaseError('That row is gone');
  const titleId = titleProperty(list)?.id;
  const title = titleId !== undefined && typeof row.cells[titleId] === 'string' ? (row.cells[titleId] as string) : '';
  const id = addTemplate(ctx, { name: title, icon: row.icon ?? null, cover: row.cover ?? null });
  for (const found of list) {
    const value = found.id in row.cells ? templateCell(found, row.cells[found.id]) : undefined;
    if (value !== undefined) setTemplateCell(ctx, id, found.id, value);
  }
  return id;
}

export function updateTemplate(ctx: OpContext, id: string, input: TemplateInput): void {
  const map = templateMap(ctx, id);
  checkTemplateCover(input.cover);
  transactDb(ctx, () => writeFields(map, input, ctx.now()));
}

export function setTemplateCell(ctx: OpContext, id: string, propId: string, value: unknown): void {
  const map = templateMap(ctx, id);
  const found = property(ctx, propId);
  const marker = (found.type === 'date' && value === TODAY_MARKER) || (found.type === 'person' && value === ME_MARKER);
  const stored = marker ? value : validateCell(found, value, { timeZone: ctx.timeZone });
  transactDb(ctx, () => {
    const cells = childMap(map, 'cells');
    if (stored === null) cells.delete(propId);
    else cells.set(propId, stored);
    map.set('updatedAt', ctx.now());
  });
}

export function setDefaultTemplate(ctx: OpContext, id: string | null): void {
  if (id !== null) templateMap(ctx, id);
  transactDb(ctx, () =>
    id === null ? metaMap(ctx.dbDoc).delete('defaultTemplateId') : metaMap(ctx.dbDoc).set('defaultTemplateId', id),
  );
}

export function duplicateTemplate(ctx: OpContext, id: string): string {
  templateMap(ctx, id);
  const original = templates(ctx).find((template) => template.id === id)!;
  const copyId = newId();
  const order = orderBetween(templates(ctx), { after: id });
  transactDb(ctx, () => {
    const map = new Y.Map<unknown>();
    templatesMap(ctx.dbDoc).set(copyId, map);
    map.set('name', original.name ? original.name + ' copy' : 'Copy');
    map.set('order', order);
    map.set('createdAt', ctx.now());
    map.set('createdBy', ctx.userId);
    map.set('cells', new Y.Map(Object.entries(structuredClone(original.cells))));
    writeFields(map, { defaultTitle: original.defaultTitle, icon: original.icon, cover: original.cover }, ctx.now());
  });
  return copyId;
}

export function deleteTemplate(ctx: OpContext, id: string): void {
  templateMap(ctx, id);
  transactDb(ctx, () => {
    templatesMap(ctx.dbDoc).delete(id);
    if (metaMap(ctx.dbDoc).get('defaultTemplateId') === id) metaMap(ctx.dbDoc).delete('defaultTemplateId');
  });
}

/** "{{date}}" replaced by the day, as in a page template's title. */
export function fillDate(title: string, day: string): string {
  return title.split('{{date}}').join(day);
}

/** The title, icon, cover and cells of a new row from a template on a day; the caller's cells come on top. */
export function rowFromTemplate(
  ctx: OpContext,
  template: RowTemplate,
  day: string,
  cells: Record<string, unknown> = {},
) {
  const list = properties(ctx);
  const made: Record<string, unknown> = {};
  for (const [propId, value] of Object.entries(template.cells)) {
    const found = list.find((candidate) => candidate.id === propId);
    if (!found) continue;
    let next: unknown = value;
    if (value === TODAY_MARKER) next = isRealDay(day) ? { start: day } : undefined;
    else if (value === ME_MARKER) next = ctx.userId ? [ctx.userId] : undefined;
    if (next === undefined || (found.type === 'checkbox' && next !== true)) continue;
    if (templateCell(found, next) === undefined) continue;
    made[propId] = next;
  }
  return {
    title: template.defaultTitle !== undefined ? fillDate(template.defaultTitle, day) : undefined,
    icon: template.icon,
    cover: template.cover,
    cells: { ...made, ...cells },
  };
}
