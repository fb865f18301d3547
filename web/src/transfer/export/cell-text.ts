// Cells as the plain text other tools read: one text per cell for CSV, and typed values for a row page's front
// matter. Dates keep their stored ISO forms, never a locale's.
import { normalizeCell } from '../../databases/cells';
import type { DateValue } from '../../databases/dates';
import type { PropertyRecord, RowRecord } from '../../databases/layout';
import type { FrontMatterValue } from '../front-matter';

function optionName(property: PropertyRecord, id: unknown): string | undefined {
  return property.options.find((option) => option.id === id)?.name;
}

export function cellText(property: PropertyRecord, row: RowRecord, task?: PropertyRecord): string {
  const value = normalizeCell(property, row.cells[property.id], row, task);
  if (property.type === 'checkbox') return value === true ? 'true' : 'false';
  if (value === null || value === undefined) return '';
  switch (property.type) {
    case 'unique_id':
      return property.prefix ? `${property.prefix}-${String(value)}` : String(value);
    case 'number':
      return String(value);
    case 'select':
    case 'status':
      return optionName(property, value) ?? '';
    case 'multi_select':
      return (value as string[])
        .map((id) => optionName(property, id))
        .filter((name): name is string => name !== undefined)
        .join(', ');
    case 'date': {
      const date = value as DateValue;
      return date.end ? `${date.start} -> ${date.end}` : date.start;
    }
    case 'created_time':
    case 'edited_time':
    case 'started_time':
    case 'completed_time':
      return (value as DateValue).start;
    case 'person':
    case 'created_by':
    case 'edited_by':
      return (value as string[]).join(', ');
    default:
      return typeof value === 'string' ? value : '';
  }
}

/** A property's value in a row page's front matter; undefined when empty. */
export function cellFrontMatter(property: PropertyRecord, row: RowRecord, task?: PropertyRecord): FrontMatterValue {
  if (property.type === 'checkbox') return normalizeCell(property, row.cells[property.id], row, task) === true;
  const value = normalizeCell(property, row.cells[property.id], row, task);
  if (value === null || value === undefined) return undefined;
  if (property.type === 'number') return value as number;
  if (property.type === 'multi_select') {
    const names = (value as string[]).map((id) => optionName(property, id)).filter((name): name is string => !!name);
    return names.length ? names : undefined;
  }
  const text = cellText(property, row, task);
  return text === '' ? undefined : text;
}
