// Property changes from the assistant. The preview and the application run the same checker, so what was shown is
// what is written; deleting a property, removing options in use, and a type change that clears values are applied
// only once the person has confirmed.
import { isColorName, COLOR_NAMES } from '../editor/schema/colors';
import type { DatabaseActions } from './actions';
import {
  refuse,
  MAX_AGENT_NAME,
  MAX_AGENT_PROPERTIES,
  MAX_AGENT_OPTIONS,
  optionNames,
  resolveProperty,
} from './agent-input';
import {
  OPTION_TYPES,
  PROPERTY_TYPES,
  READ_ONLY_TYPES,
  NUMBER_FORMATS,
  STATUS_GROUPS,
  type NumberFormat,
  type PropertyRecord,
  type PropertyType,
  type StatusGroup,
} from './layout';
import type { DatabaseSnapshot } from './snapshot';
import { keepsValues } from './type-change';

const fail = refuse;

export interface AgentOptionInput {
  name: string;
  color?: string;
  group?: string;
}

export type AgentSchemaEdit =
  | {
      op: 'addProperty';
      name: string;
      type: string;
      options?: AgentOptionInput[];
      numberFormat?: string;
      currency?: string;
      prefix?: string;
    }
  | { op: 'deleteProperty'; property: string }
  | {
      op: 'updateProperty';
      property: string;
      name?: string;
      type?: string;
      numberFormat?: string;
      currency?: string;
      prefix?: string;
      addOptions?: AgentOptionInput[];
      removeOptions?: string[];
    };

export interface SchemaPreview {
  converts: number;
  clears: number;
  needsConfirmation: boolean;
  optionsAdded: string[];
}

interface Checked {
  preview: SchemaPreview;
  target?: PropertyRecord;
  type?: PropertyType;
  numberFormat?: { format: NumberFormat; currency?: string };
  options: Array<{ name: string; color?: string; group?: StatusGroup }>;
  removeIds: string[];
}

function checkName(name: string, properties: readonly PropertyRecord[], self?: string): string {
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > MAX_AGENT_NAME) fail('Property name must be 1-100 characters');
  if (
    properties.some((property) => property.id !== self && property.name.trim().toLowerCase() === trimmed.toLowerCase())
  ) {
    fail(`A property named "${trimmed}" already exists`);
  }
  return trimmed;
}

function checkType(type: string): PropertyType {
  if (!(PROPERTY_TYPES as readonly string[]).includes(type))
    fail(`Unknown type "${type}". Types: ${PROPERTY_TYPES.join(', ')}`);
  return type as PropertyType;
}

function checkFormat(type: PropertyType, format: string | undefined, currency: string | undefined) {
  if (format === undefined && currency === undefined) return undefined;
  if (type !== 'number') fail('numberFormat is only for number properties');
  if (format !== undefined && !(NUMBER_FORMATS as readonly string[]).includes(format)) {
    fail(`Unknown number format "${format}". Use plain, commas, percent, currency`);
  }
  if (currency !== undefined && format !== 'currency') fail('currency needs the number format "currency"');
  if (currency !== undefined && !/^[A-Za-z]{3}$/.test(currency)) fail('currency must be a 3-letter code such as EUR');
  return { format: (format ?? 'plain') as NumberFormat, ...(currency ? { currency: currency.toUpperCase() } : {}) };
}

function checkOptions(type: PropertyType, input: readonly AgentOptionInput[] | undefined, existing: readonly string[]) {
  if (!input || input.length === 0) return [];
  if (!OPTION_TYPES.has(type)) fail(`${type} properties have no options`);
  const names = new Set(existing.map((name) => name.trim().toLowerCase()));
  if (existing.length + input.length > MAX_AGENT_OPTIONS) fail('A property has at most 200 options.');
  return input.map((option) => {
    const name = String(option.name ?? '').trim();
    if (name.length < 1 || name.length > MAX_AGENT_NAME) fail('Option names are 1-100 characters.');
    if (names.has(name.toLowerCase())) fail(`Option name "${name}" would appear twice`);
    names.add(name.toLowerCase());
    if (option.color !== undefined && !isColorName(option.color))
      fail(`Unknown color "${option.color}". Use ${COLOR_NAMES.join(', ')}`);
    if (option.group !== undefined) {
      if (type !== 'status') fail('group is only for status options');
      if (!(STATUS_GROUPS as readonly string[]).includes(option.group))
        fail(`Unknown group "${option.group}". Use todo, in_progress, done`);
    }
    return { name, color: option.color, group: option.group as StatusGroup | undefined };
  });
}

/** The one checker of the preview and the application. */
function check(snapshot: DatabaseSnapshot, edit: AgentSchemaEdit): Checked {
  const properties = snapshot.properties;
  const rows = [...snapshot.rows.values()];
  const checked: Checked = {
    preview: { converts: 0, clears: 0, needsConfirmation: false, optionsAdded: [] },
    options: [],
    removeIds: [],
  };
  if (edit.op === 'addProperty') {
    checkName(edit.name, properties);
    const type = checkType(edit.type);
    if (type === 'title') fail('A database has exactly one title property');
    if (properties.length >= MAX_AGENT_PROPERTIES) fail('A database has at most 100 properties');
    if (edit.prefix !== undefined && type !== 'unique_id') fail('prefix is only for unique_id properties');
    checked.type = type;
    checked.numberFormat = checkFormat(type, edit.numberFormat, edit.currency);
    checked.options = checkOptions(type, edit.options, []);
    checked.preview.optionsAdded = checked.options.map((option) => option.name);
    return checked;
  }
  const target = resolveProperty(properties, edit.property);
  checked.target = target;
  const withValue = rows.filter((row) => target.id in row.cells).length;
  if (edit.op === 'deleteProperty') {
    if (target.type === 'title') fail('The title property cannot be deleted');
    checked.preview.clears = withValue;
    checked.preview.needsConfirmation = true;
    return checked;
  }
  const nothing =
    [edit.name, edit.type, edit.numberFormat, edit.currency, edit.prefix].every((field) => field === undefined) &&
    !edit.addOptions?.length &&
    !edit.removeOptions?.length;
  if (nothing) fail('Nothing to change: give a name, type, number format, prefix or option changes');
  if (edit.name !== undefined) checkName(edit.name, properties, target.id);
  const type = edit.type === undefined ? target.type : checkType(edit.type);
  if (type !== target.type) {
    if (target.type === 'title' || type === 'title') fail('The title property cannot change type');
    if (READ_ONLY_TYPES.has(type)) fail(`Add a new ${type} property instead of changing the type`);
    checked.type = type;
    if (keepsValues(target.type, type)) checked.preview.converts = withValue;
    else {
      checked.preview.clears = withValue;
      if (withValue > 0) checked.preview.needsConfirmation = true;
    }
  }
  if (edit.prefix !== undefined && type !== 'unique_id') fail('prefix is only for unique_id properties');
  checked.numberFormat = checkFormat(type, edit.numberFormat, edit.currency);
  const seen = new Set<string>();
  for (const name of edit.removeOptions ?? []) {
    const key = name.trim().toLowerCase();
    if (seen.has(key)) fail(`Option "${name}" appears twice in one update`);
    seen.add(key);
    const option = target.options.find(
      (candidate) => candidate.id === name || candidate.name.trim().toLowerCase() === key,
    );
    if (!option) fail(`Unknown option "${name}" for ${target.name}. Options: ${optionNames(target)}`);
    checked.removeIds.push(option!.id);
    const inUse = rows.some((row) => {
      const value = row.cells[target.id];
      return value === option!.id || (Array.isArray(value) && value.includes(option!.id));
    });
    if (inUse) checked.preview.needsConfirmation = true;
  }
  const kept = target.options.filter((option) => !checked.removeIds.includes(option.id)).map((option) => option.name);
  checked.options = checkOptions(type, edit.addOptions, kept);
  checked.preview.optionsAdded = checked.options.map((option) => option.name);
  return checked;
}

export function previewSchemaEdit(snapshot: DatabaseSnapshot, edit: AgentSchemaEdit): SchemaPreview {
  return check(snapshot, edit).preview;
}

export type SchemaResult =
  | { applied: true; propertyId?: string; preview: SchemaPreview }
  | { applied: false; preview: SchemaPreview };

/** Applies a checked edit through the actions; one that needs confirmation writes nothing until confirmed. */
export function agentSchemaEdit(
  actions: DatabaseActions,
  snapshot: DatabaseSnapshot,
  edit: AgentSchemaEdit,
  confirmed = false,
): SchemaResult {
  const checked = check(snapshot, edit);
  if (checked.preview.needsConfirmation && !confirmed) return { applied: false, preview: checked.preview };
  const preview = checked.preview;
  if (edit.op === 'addProperty') {
    let id: string | undefined;
    const added = actions.together(() => {
      id = actions.addProperty({
        name: edit.name,
        type: checked.type!,
        number: checked.numberFormat,
        prefix: edit.prefix,
      });
      for (const option of checked.options) actions.addOption(id!, option);
    });
    return added ? { applied: true, propertyId: id, preview } : { applied: false, preview };
  }
  const target = checked.target!;
  if (edit.op === 'deleteProperty') return { applied: actions.deleteProperty(target.id), preview } as SchemaResult;
  // The parts of one update are one action: one undo step takes all of them back.
  const applied = actions.together(() => {
    if (edit.name !== undefined) actions.renameProperty(target.id, edit.name);
    if (checked.type) actions.changePropertyType(target.id, checked.type);
    if (checked.numberFormat)
      actions.setNumberFormat(target.id, checked.numberFormat.format, checked.numberFormat.currency);
    if (edit.prefix !== undefined) actions.setPropertyPrefix(target.id, edit.prefix);
    for (const id of checked.removeIds) actions.deleteOption(target.id, id);
    for (const option of checked.options) actions.addOption(target.id, option);
  });
  return applied ? { applied: true, propertyId: target.id, preview } : { applied: false, preview };
}
