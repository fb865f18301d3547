// Reading row templates: cells keep only known, writable properties with values valid for them, plus the markers
// "@today" (dates) and "@me" (people).
import * as Y from 'yjs';
import { validateCell } from './cells';
import { finite, readCover, READ_ONLY_TYPES, text, type DbMap, type PropertyRecord, type RowTemplate } from './layout';

export const TODAY_MARKER = '@today';
export const ME_MARKER = '@me';

/** The template cell to keep, or undefined; markers pass for their types. */
export function templateCell(property: PropertyRecord, value: unknown): unknown {
  if (READ_ONLY_TYPES.has(property.type) || property.type === 'title') return undefined;
  if (property.type === 'date' && value === TODAY_MARKER) return value;
  if (property.type === 'person' && value === ME_MARKER) return value;
  try {
    return validateCell(property, value) ?? undefined;
  } catch {
    return undefined;
  }
}

export function readTemplate(id: string, map: DbMap, properties: readonly PropertyRecord[]): RowTemplate {
  const template: RowTemplate = {
    id,
    name: text(map.get('name')) ?? '',
    cells: {},
    order: text(map.get('order')) ?? '',
    createdAt: finite(map.get('createdAt')) ?? 0,
    createdBy: text(map.get('createdBy')) ?? '',
    updatedAt: finite(map.get('updatedAt')) ?? 0,
  };
  const defaultTitle = text(map.get('defaultTitle'));
  if (defaultTitle !== undefined) template.defaultTitle = defaultTitle;
  const icon = text(map.get('icon'));
  if (icon) template.icon = icon;
  const cover = readCover(map.get('cover'));
  if (cover) template.cover = cover;
  const cells = map.get('cells');
  if (cells instanceof Y.Map) {
    for (const [propId, value] of cells as Y.Map<unknown>) {
      const property = properties.find((candidate) => candidate.id === propId);
      if (!property) continue;
      const kept = templateCell(property, value);
      if (kept !== undefined) template.cells[propId] = kept;
    }
  }
  return template;
}
