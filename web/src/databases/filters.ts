// Filter conditions as tests of a row. A condition that cannot be used drops out of an "and" filter and turns an
// "or" filter off (every row passes); a condition on a deleted property is skipped.
import { addDays, addMonths, dayInZone, daySpan, isDatePart } from './dates';
import { normalizeCell } from './cells';
import type { DateValue } from './dates';
import type { PropertyRecord, PropertyType, RowRecord } from './layout';
import type { QueryContext } from './query-context';
import { textKey } from './text-key';
import { MAX_CONDITIONS, type FilterCondition, type ViewFilter } from './views';

export const RELATIVE_RANGES = ['today', 'past_week', 'past_month', 'next_week', 'next_month'] as const;

const TEXT_OPERATORS = [
  'contains',
  'not_contains',
  'is',
  'is_not',
  'starts_with',
  'ends_with',
  'is_empty',
  'is_not_empty',
];
const NUMBER_OPERATORS = ['eq', 'neq', 'gt', 'lt', 'gte', 'lte', 'is_empty', 'is_not_empty'];
const LIST_OPERATORS = ['contains', 'not_contains', 'is_empty', 'is_not_empty'];
const DATE_OPERATORS = ['is', 'before', 'after', 'on_or_before', 'on_or_after', 'within', 'is_empty', 'is_not_empty'];

export function operatorsFor(type: PropertyType): readonly string[] {
  switch (type) {
    case 'title':
    case 'text':
    case 'url':
      return TEXT_OPERATORS;
    case 'number':
    case 'unique_id':
      return NUMBER_OPERATORS;
    case 'select':
      return ['is', 'is_not', 'is_any_of', 'is_empty', 'is_not_empty'];
    case 'status':
      return ['is', 'is_not', 'is_any_of', 'in_group', 'is_empty', 'is_not_empty'];
    case 'multi_select':
    case 'person':
    case 'created_by':
    case 'edited_by':
      return LIST_OPERATORS;
    case 'checkbox':
      return ['checked', 'not_checked'];
    default:
      return DATE_OPERATORS;
  }
}

type RowTest = (row: RowRecord) => boolean;
const NONE: RowTest = () => false;

function textTest(property: PropertyRecord, operator: string, value: unknown): RowTest | null {
  const cell = (row: RowRecord) => {
    const stored = row.cells[property.id];
    return typeof stored === 'string' ? stored : '';
  };
  if (operator === 'is_empty') return (row) => cell(row) === '';
  if (operator === 'is_not_empty') return (row) => cell(row) !== '';
  if (typeof value !== 'string') return null;
  const key = textKey(value);
  switch (operator) {
    case 'is':
      return (row) => textKey(cell(row)) === key;
    case 'is_not':
      return (row) => textKey(cell(row)) !== key;
    case 'contains':
      return (row) => textKey(cell(row)).includes(key);
    case 'not_contains':
      return (row) => !textKey(cell(row)).includes(key);
    case 'starts_with':
      return (row) => textKey(cell(row)).startsWith(key);
    case 'ends_with':
      return (row) => textKey(cell(row)).endsWith(key);
  }
  return null;
}

function numberTest(read: (row: RowRecord) => unknown, operator: string, value: unknown): RowTest | null {
  const cell = (row: RowRecord) => {
    const stored = read(row);
    return typeof stored === 'number' && Number.isFinite(stored) ? stored : undefined;
  };
  if (operator === 'is_empty') return (row) => cell(row) === undefined;
  if (operator === 'is_not_empty') return (row) => cell(row) !== undefined;
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const compare: Record<string, (a: number) => boolean> = {
    eq: (a) => a === value,
    gt: (a) => a > value,
    lt: (a) => a < value,
    gte: (a) => a >= value,
    lte: (a) => a <= value,
  };
  if (operator === 'neq') return (row) => cell(row) !== value;
  const test = compare[operator];
  if (!test) return null;
  return (row) => {
    const a = cell(row);
    return a !== undefined && test(a);
  };
}

function optionTest(property: PropertyRecord, operator: string, value: unknown): RowTest | null {
  const known = new Set(property.options.map((option) => option.id));
  const cell = (row: RowRecord) => {
    const stored = row.cells[property.id];
    return typeof stored === 'string' && known.has(stored) ? stored : undefined;
  };
  switch (operator) {
    case 'is_empty':
      return (row) => cell(row) === undefined;
    case 'is_not_empty':
      return (row) => cell(row) !== undefined;
    case 'is':
      if (typeof value !== 'string') return null;
      return known.has(value) ? (row) => cell(row) === value : NONE;
    case 'is_not':
      if (typeof value !== 'string' || !known.has(value)) return null;
      return (row) => cell(row) !== value;
    case 'is_any_of': {
      if (!Array.isArray(value)) return null;
      const ids = new Set(value.filter((id) => known.has(id)));
      if (ids.size === 0) return NONE;
      return (row) => ids.has(cell(row) as string);
    }
    case 'in_group': {
      if (property.type !== 'status' || !['todo', 'in_progress', 'done'].includes(value as string)) return null;
      const ids = new Set(property.options.filter((option) => option.group === value).map((option) => option.id));
      if (ids.size === 0) return NONE;
      return (row) => ids.has(cell(row) as string);
    }
  }
  return null;
}

function listTest(
  list: (row: RowRecord) => string[],
  operator: string,
  value: unknown,
  known?: Set<string>,
): RowTest | null {
  if (operator === 'is_empty') return (row) => list(row).length === 0;
  if (operator === 'is_not_empty') return (row) => list(row).length > 0;
  if (operator !== 'contains' && operator !== 'not_contains') return null;
  const usable = typeof value === 'string' && value !== '' && (!known || known.has(value));
  if (operator === 'contains') return usable ? (row) => list(row).includes(value as string) : NONE;
  return usable ? (row) => !list(row).includes(value as string) : null;
}

function stringList(value: unknown, keep: (id: string) => boolean): string[] {
  return Array.isArray(value)
    ? value.filter((id): id is string => typeof id === 'string' && id !== '' && keep(id))
    : [];
}

function relativeRange(range: string, today: string): [string, string] | null {
  switch (range) {
    case 'today':
      return [today, today];
    case 'past_week':
      return [addDays(today, -7), today];
    case 'past_month':
      return [addMonths(today, -1), today];
    case 'next_week':
      return [today, addDays(today, 7)];
    case 'next_month':
      return [today, addMonths(today, 1)];
  }
  return null;
}

function dateTest(
  property: PropertyRecord,
  operator: string,
  value: unknown,
  context: QueryContext,
  task?: PropertyRecord,
): RowTest | null {
  const span = (row: RowRecord): [string, string] | null => {
    const cell = normalizeCell(property, row.cells[property.id], row, task) as DateValue | null;
    return cell ? daySpan(cell, context.timeZone) : null;
  };
  if (operator === 'is_empty') return (row) => span(row) === null;
  if (operator === 'is_not_empty') return (row) => span(row) !== null;
  if (operator === 'within') {
    const today = dayInZone(context.now, context.timeZone);
    const range = typeof value === 'string' ? relativeRange(value, today) : null;
    if (!range) return null;
    return (row) => {
      const days = span(row);
      return days !== null && days[0] <= range[1] && days[1] >= range[0];
    };
  }
  if (!isDatePart(value)) return null;
  const day = daySpan({ start: value }, context.timeZone)[0];
  const tests: Record<string, (days: [string, string]) => boolean> = {
    is: ([first, last]) => first <= day && day <= last,
    before: ([, last]) => last < day,
    after: ([first]) => first > day,
    on_or_before: ([, last]) => last <= day,
    on_or_after: ([first]) => first >= day,
  };
  const test = tests[operator];
  if (!test) return null;
  return (row) => {
    const days = span(row);
    return days !== null && test(days);
  };
}

/** The test of one condition; null when it cannot be used. */
export function conditionTest(
  property: PropertyRecord,
  condition: FilterCondition,
  context: QueryContext,
  task?: PropertyRecord,
): RowTest | null {
  const { operator, value } = condition;
  if (!operatorsFor(property.type).includes(operator)) return null;
  const me = (id: unknown) => (id === 'me' ? context.userId : id);
  switch (property.type) {
    case 'title':
    case 'text':
    case 'url':
      return textTest(property, operator, value);
    case 'number':
      return numberTest((row) => row.cells[property.id], operator, value);
    case 'unique_id':
      return numberTest((row) => row.number, operator, value);
    case 'select':
    case 'status':
      return optionTest(property, operator, value);
    case 'multi_select': {
      const known = new Set(property.options.map((option) => option.id));
      return listTest((row) => stringList(row.cells[property.id], (id) => known.has(id)), operator, value, known);
    }
    case 'person':
      return listTest((row) => stringList(row.cells[property.id], () => true), operator, me(value));
    case 'created_by':
      return listTest((row) => (row.createdBy ? [row.createdBy] : []), operator, me(value));
    case 'edited_by':
      return listTest((row) => (row.editedBy ? [row.editedBy] : []), operator, me(value));
    case 'checkbox':
      return operator === 'checked'
        ? (row) => row.cells[property.id] === true
        : (row) => row.cells[property.id] !== true;
    default:
      return dateTest(property, operator, value, context, task);
  }
}

/** The row test of a whole filter. */
export function filterTest(
  filter: ViewFilter | undefined,
  properties: readonly PropertyRecord[],
  context: QueryContext,
  task?: PropertyRecord,
): RowTest {
  if (!filter) return () => true;
  const tests: RowTest[] = [];
  for (const condition of filter.conditions.slice(0, MAX_CONDITIONS)) {
    const property = properties.find((candidate) => candidate.id === condition.propId);
    if (!property) continue;
    const test = conditionTest(property, condition, context, task);
    if (test) tests.push(test);
    else if (filter.op === 'or') return () => true;
  }
  if (tests.length === 0) return () => true;
  if (filter.op === 'or') return (row) => tests.some((test) => test(row));
  return (row) => tests.every((test) => test(row));
}
