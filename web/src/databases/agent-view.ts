// View settings from the assistant (filter, sorts, grouping, columns; null removes a setting), checked into the
// stored forms, and the description of a view handed back to it.
import { newId } from '../model/new-id';
import { isDatePart } from './dates';
import { refuse, optionNames, resolveProperty } from './agent-input';
import { operatorsFor, RELATIVE_RANGES } from './filters';
import { GROUPABLE_TYPES } from './groups';
import { STATUS_GROUPS, type PropertyRecord } from './layout';
import {
  MAX_CONDITIONS,
  MAX_SORTS,
  NONE_GROUP,
  type FilterCondition,
  type ViewFilter,
  type ViewGroupBy,
  type ViewRecord,
  type ViewSort,
} from './views';
import { viewColumns } from './views';

const fail = refuse;

type Loose = Record<string, unknown>;
const loose = (value: unknown): Loose =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Loose) : {};

export interface AgentViewPatch {
  filter?: ViewFilter | null;
  sorts?: ViewSort[] | null;
  groupBy?: ViewGroupBy | null;
  columns?: Array<{ propId: string; visible?: boolean; width?: number }>;
}

function optionId(property: PropertyRecord, value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const key = value.trim().toLowerCase();
  return (
    property.options.find((option) => option.id === value) ??
    property.options.find((option) => option.name.trim().toLowerCase() === key)
  )?.id;
}

function conditionValue(
  property: PropertyRecord,
  operator: string,
  value: unknown,
  needs: (what: string) => never,
): unknown {
  if (operator === 'is_empty' || operator === 'is_not_empty' || operator === 'checked' || operator === 'not_checked')
    return undefined;
  switch (property.type) {
    case 'title':
    case 'text':
    case 'url':
      return typeof value === 'string' ? value : needs('text');
    case 'number':
    case 'unique_id':
      return typeof value === 'number' && Number.isFinite(value) ? value : needs('a finite number');
    case 'select':
    case 'status':
    case 'multi_select':
      if (operator === 'in_group')
        return STATUS_GROUPS.includes(value as never) ? value : needs('a group (todo, in_progress, done)');
      if (operator === 'is_any_of') {
        const list = Array.isArray(value) ? value.map((item) => optionId(property, item)) : [];
        return list.length > 0 && list.every(Boolean)
          ? list
          : needs(`a non-empty list of options (${optionNames(property)})`);
      }
      return optionId(property, value) ?? needs(`an option (${optionNames(property)})`);
    case 'person':
    case 'created_by':
    case 'edited_by':
      return typeof value === 'string' && value !== '' ? value : needs('"me" or a user id');
    default:
      if (operator === 'within')
        return RELATIVE_RANGES.includes(value as never)
          ? value
          : needs(`a relative range (${RELATIVE_RANGES.join(', ')})`);
      return isDatePart(value) ? value : needs('a day (YYYY-MM-DD)');
  }
}

export function agentViewPatch(properties: readonly PropertyRecord[], input: unknown): AgentViewPatch {
  const patch: AgentViewPatch = {};
  const given = loose(input);
  if ('filter' in given) {
    if (given.filter === null) patch.filter = null;
    else {
      const filter = loose(given.filter);
      const op = filter.op ?? 'and';
      if (op !== 'and' && op !== 'or') fail('filter.op must be "and" or "or".');
      const list = Array.isArray(filter.conditions)
        ? filter.conditions
        : 'propId' in filter || 'property' in filter
          ? [filter]
          : [];
      if (list.length > MAX_CONDITIONS) fail('A filter has at most 20 conditions.');
      const conditions: FilterCondition[] = list.map((item, i) => {
        const condition = loose(item);
        const property = resolveProperty(properties, String(condition.property ?? condition.propId ?? ''));
        const operator = String(condition.operator ?? '');
        const valid = operatorsFor(property.type);
        if (!valid.includes(operator)) {
          fail(
            `Filter condition ${i + 1}: operator "${operator}" does not fit ${property.name} (${property.type}). Valid operators: ${valid.join(', ')}`,
          );
        }
        const needs = (what: string): never => fail(`${property.name} ${operator} needs ${what} as its value.`);
        const value = conditionValue(property, operator, condition.value, needs);
        const made: FilterCondition = { id: newId(), propId: property.id, operator };
        if (value !== undefined) made.value = value;
        return made;
      });
      patch.filter = { op: op as 'and' | 'or', conditions };
    }
  }
  if ('sorts' in given) {
    if (given.sorts === null) patch.sorts = null;
    else {
      const list = Array.isArray(given.sorts) ? given.sorts : [given.sorts];
      if (list.length > MAX_SORTS) fail('A view has at most 5 sorts.');
      patch.sorts = list.map((item) => {
        const sort = loose(item);
        const dir = sort.dir ?? 'asc';
        if (dir !== 'asc' && dir !== 'desc') fail('A sort dir must be "asc" or "desc".');
        return {
          propId: resolveProperty(properties, String(sort.property ?? sort.propId ?? '')).id,
          dir: dir as 'asc' | 'desc',
        };
      });
    }
  }
  if ('groupBy' in given) {
    if (given.groupBy === null) patch.groupBy = null;
    else {
      const groupBy = loose(given.groupBy);
      const property = resolveProperty(properties, String(groupBy.property ?? groupBy.propId ?? ''));
      if (!GROUPABLE_TYPES.has(property.type)) {
        fail(
          `Cannot group by ${property.name} (${property.type}). Group by a select, status, checkbox, person property.`,
        );
      }
      const made: ViewGroupBy = { propId: property.id };
      if (groupBy.hideEmpty === true) made.hideEmpty = true;
      if (Array.isArray(groupBy.order) && (property.type === 'select' || property.type === 'status')) {
        const seen = new Set<string>();
        made.order = groupBy.order.map((name) => {
          const text = String(name);
          const key = text.trim() === '(none)' ? NONE_GROUP : optionId(property, text);
          if (key === undefined)
            fail(
              `Unknown option "${text}" in groupBy.order for ${property.name}. Options: ${optionNames(property)}, (none)`,
            );
          if (seen.has(key!)) fail(`"${text}" appears twice in groupBy.order`);
          seen.add(key!);
          return key!;
        });
      }
      patch.groupBy = made;
    }
  }
  if (Array.isArray(given.columns)) {
    const seen = new Set<string>();
    patch.columns = given.columns.map((item) => {
      const column = loose(item);
      const name = String(column.property ?? column.propId ?? '');
      const property = resolveProperty(properties, name);
      if (seen.has(property.id)) fail(`Column "${property.name}" is listed twice.`);
      seen.add(property.id);
      const made: { propId: string; visible?: boolean; width?: number } = { propId: property.id };
      if (typeof column.visible === 'boolean') made.visible = column.visible;
      if (column.width !== undefined) {
        if (typeof column.width !== 'number' || !Number.isFinite(column.width) || column.width <= 0) {
          fail(`Column "${property.name}": width must be a positive number.`);
        }
        made.width = column.width as number;
      }
      return made;
    });
  }
  return patch;
}

/** What the assistant is told of a view: names in place of ids. */
export function describeView(properties: readonly PropertyRecord[], view: ViewRecord) {
  const name = (id: string) => properties.find((property) => property.id === id)?.name ?? id;
  const optionName = (propId: string, id: unknown) => {
    if (id === NONE_GROUP) return '(none)';
    return (
      properties.find((property) => property.id === propId)?.options.find((option) => option.id === id)?.name ?? id
    );
  };
  const description: Record<string, unknown> = { id: view.id, name: view.name, type: view.type };
  if (view.filter) {
    description.filter = {
      op: view.filter.op,
      conditions: view.filter.conditions.map((condition) => ({
        property: name(condition.propId),
        operator: condition.operator,
        ...(condition.value === undefined
          ? {}
          : {
              value: Array.isArray(condition.value)
                ? condition.value.map((id) => optionName(condition.propId, id))
                : optionName(condition.propId, condition.value),
            }),
      })),
    };
  }
  if (view.sorts) description.sorts = view.sorts.map((sort) => ({ property: name(sort.propId), dir: sort.dir }));
  if (view.groupBy) {
    const groupBy: Record<string, unknown> = { property: name(view.groupBy.propId) };
    if (view.groupBy.order) groupBy.order = view.groupBy.order.map((id) => optionName(view.groupBy!.propId, id));
    if (view.groupBy.hideEmpty) groupBy.hideEmpty = true;
    description.groupBy = groupBy;
  }
  description.columns = viewColumns(properties, view).map((column) => ({
    property: column.property.name,
    visible: column.visible,
    ...(column.width === undefined ? {} : { width: column.width }),
  }));
  return description;
}
