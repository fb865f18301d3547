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
  readProperties,
  type OptionRecord,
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

/** A rename or recolour of an existing option. */
export interface AgentOptionUpdate {
  option: string;
  name?: string;
  color?: string;
  group?: string;
}

/** A move of an existing option: exactly one of before, after (option references) or position. */
export interface AgentOptionMove {
  option: string;
  before?: string;
  after?: string;
  position?: string;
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
      updateOptions?: AgentOptionUpdate[];
      moveOptions?: AgentOptionMove[];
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
  updates: Array<{ id: string; name?: string; color?: string; group?: StatusGroup }>;
  moves: Array<{ id: string; place: { before: string } | { after: string } | 'first' | 'last' }>;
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

function checkOptionName(input: unknown, names: Set<string>): string {
  const name = String(input ?? '').trim();
  if (name.length < 1 || name.length > MAX_AGENT_NAME) fail('Option names are 1-100 characters.');
  if (names.has(name.toLowerCase())) fail(`Option name "${name}" would appear twice`);
  names.add(name.toLowerCase());
  return name;
}

function checkColor(color: string | undefined): void {
  if (color !== undefined && !isColorName(color)) fail(`Unknown color "${color}". Use ${COLOR_NAMES.join(', ')}`);
}

function checkGroup(type: PropertyType, group: string | undefined): StatusGroup | undefined {
  if (group === undefined) return undefined;
  if (type !== 'status') fail('group is only for status options');
  if (!(STATUS_GROUPS as readonly string[]).includes(group)) fail(`Unknown group "${group}". Use todo, in_progress, done`);
  return group as StatusGroup;
}

function checkOptions(type: PropertyType, input: readonly AgentOptionInput[] | undefined, existing: readonly string[]) {
  if (!input || input.length === 0) return [];
  if (!OPTION_TYPES.has(type)) fail(`${type} properties have no options`);
  const names = new Set(existing.map((name) => name.trim().toLowerCase()));
  if (existing.length + input.length > MAX_AGENT_OPTIONS) fail('A property has at most 200 options.');
  return input.map((option) => {
    const name = checkOptionName(option.name, names);
    checkColor(option.color);
    return { name, color: option.color, group: checkGroup(type, option.group) };
  });
}

function unknownOption(target: PropertyRecord, reference: string): never {
  return fail(`Unknown option "${reference}" for ${target.name}. Options: ${optionNames(target)}`);
}

/** An existing option by id, or by name compared trimmed and without letter case. */
function findOption(target: PropertyRecord, reference: string): OptionRecord {
  const key = String(reference ?? '')
    .trim()
    .toLowerCase();
  const option = target.options.find(
    (candidate) => candidate.id === reference || candidate.name.trim().toLowerCase() === key,
  );
  return option ?? unknownOption(target, reference);
}

function checkMove(target: PropertyRecord, move: AgentOptionMove, id: string): Checked['moves'][number]['place'] {
  const given = [move.before, move.after, move.position].filter((field) => field !== undefined);
  if (given.length !== 1) fail(`Move "${move.option}": give exactly one of before, after or position (first, last)`);
  if (move.position !== undefined) {
    if (move.position !== 'first' && move.position !== 'last')
      fail(`Move "${move.option}": position must be first or last`);
    return move.position as 'first' | 'last';
  }
  const anchor = findOption(target, (move.before ?? move.after)!);
  if (anchor.id === id) fail(`Move "${move.option}": cannot be placed next to itself`);
  return move.before !== undefined ? { before: anchor.id } : { after: anchor.id };
}

/** The one checker of the preview and the application. */
function check(snapshot: DatabaseSnapshot, edit: AgentSchemaEdit): Checked {
  const properties = snapshot.properties;
  const rows = [...snapshot.rows.values()];
  const checked: Checked = {
    preview: { converts: 0, clears: 0, needsConfirmation: false, optionsAdded: [] },
    options: [],
    removeIds: [],
    updates: [],
    moves: [],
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
    !edit.removeOptions?.length &&
    !edit.updateOptions?.length &&
    !edit.moveOptions?.length;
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
  if ((edit.updateOptions?.length || edit.moveOptions?.length) && !OPTION_TYPES.has(type))
    fail(`${type} properties have no options`);
  // An option is removed or changed at most once per update; a removed option cannot also move.
  const seen = new Set<string>();
  const once = (reference: string, set = seen): OptionRecord => {
    const option = findOption(target, reference);
    if (set.has(option.id)) fail(`Option "${reference}" appears twice in one update`);
    set.add(option.id);
    return option;
  };
  for (const name of edit.removeOptions ?? []) {
    const option = once(name);
    checked.removeIds.push(option.id);
    const inUse = rows.some((row) => {
      const value = row.cells[target.id];
      return value === option.id || (Array.isArray(value) && value.includes(option.id));
    });
    if (inUse) checked.preview.needsConfirmation = true;
  }
  for (const update of edit.updateOptions ?? []) {
    const option = once(update.option);
    checkColor(update.color);
    checked.updates.push({ id: option.id, name: update.name, color: update.color, group: checkGroup(type, update.group) });
  }
  const moved = new Set<string>(checked.removeIds);
  for (const move of edit.moveOptions ?? []) {
    const option = once(move.option, moved);
    const place = checkMove(target, move, option.id);
    if (typeof place !== 'string' && checked.removeIds.includes('before' in place ? place.before : place.after))
      unknownOption(target, (move.before ?? move.after)!);
    checked.moves.push({ id: option.id, place });
  }
  // Names are checked as they will stand: kept names, then renames, then added options.
  const renamed = new Set(checked.updates.filter((update) => update.name !== undefined).map((update) => update.id));
  const names = new Set(
    target.options
      .filter((option) => !checked.removeIds.includes(option.id) && !renamed.has(option.id))
      .map((option) => option.name.trim().toLowerCase()),
  );
  for (const update of checked.updates)
    if (update.name !== undefined) update.name = checkOptionName(update.name, names);
  checked.options = checkOptions(type, edit.addOptions, [...names]);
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
    for (const update of checked.updates) {
      if (update.name !== undefined) actions.renameOption(target.id, update.id, update.name);
      if (update.color !== undefined) actions.recolorOption(target.id, update.id, update.color);
      if (update.group !== undefined) actions.setOptionGroup(target.id, update.id, update.group);
    }
    for (const option of checked.options) actions.addOption(target.id, option);
    for (const move of checked.moves) moveOption(actions, target.id, move);
  });
  return applied ? { applied: true, propertyId: target.id, preview } : { applied: false, preview };
}

/** First and last are taken among the options as they stand when the move runs, after the earlier moves. */
function moveOption(actions: DatabaseActions, propId: string, move: Checked['moves'][number]): void {
  if (typeof move.place !== 'string') {
    actions.reorderOption(propId, move.id, move.place);
    return;
  }
  const others = readProperties(actions.ctx.dbDoc)
    .find((property) => property.id === propId)!
    .options.filter((option) => option.id !== move.id);
  if (others.length === 0) return;
  actions.reorderOption(
    propId,
    move.id,
    move.place === 'first' ? { before: others[0].id } : { after: others.at(-1)!.id },
  );
}
