import { describe, expect, it } from 'vitest';
import { agentCellValue, type Member } from './agent-cells';
import { AgentInputError, resolveProperty } from './agent-input';
import { agentSchemaEdit, previewSchemaEdit, type AgentSchemaEdit } from './agent-schema';
import { agentViewPatch, describeView } from './agent-view';
import { readProperties, type PropertyRecord } from './layout';
import { queryView } from './query';
import { readSnapshot } from './snapshot';
import { openDatabase } from './testing/open-database';
import { O, P, USER, fid, makeDatabase } from './testing/fixture';

const properties = readProperties(makeDatabase().dbDoc);
const prop = (id: string): PropertyRecord => properties.find((property) => property.id === id)!;
const members: Member[] = [
  { id: 'u1', name: 'Ann', email: 'ann@one.test' },
  { id: 'u2', name: 'Ann', email: 'ann@two.test' },
  { id: 'u3', name: 'Bob', email: 'bob@x.test' },
];

function refusal(run: () => unknown): { code: string; message: string } {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(AgentInputError);
    return { code: (error as AgentInputError).code, message: (error as Error).message };
  }
  throw new Error('not refused');
}

describe('property references', () => {
  it('finds " Status " by its trimmed name in any case, and by id', () => {
    expect(resolveProperty(properties, ' Status ').id).toBe(P.status);
    expect(resolveProperty(properties, ' status').id).toBe(P.status);
    expect(resolveProperty(properties, P.text).id).toBe(P.text);
  });

  it('refuses an unknown name with the valid list, and a name fitting two properties with both ids', () => {
    expect(refusal(() => resolveProperty(properties.slice(0, 2), 'Nope', 'INVALID_CELL'))).toEqual({
      code: 'INVALID_CELL',
      message: 'Unknown property "Nope". Valid properties: Name (title), Notes (text)',
    });
    const twins = [...properties.slice(0, 2), { ...prop(P.number), name: 'notes' }];
    expect(refusal(() => resolveProperty(twins, 'Notes')).message).toBe(
      `"Notes" names more than one property: Notes (text, id ${P.text}) and notes (number, id ${P.number}). Use the id.`,
    );
  });
});

describe('agentCellValue', () => {
  it.each<[string, unknown, object, unknown]>([
    [P.select, 'RED', {}, O.red],
    [P.tags, 'a, B', {}, [O.a, O.b]],
    [P.number, '1,234.5', {}, 1234.5],
    [P.done, 'yes', {}, true],
    [P.people, 'ann@two.test, Bob', { members }, ['u2', 'u3']],
    [P.date, '2026-12-08', {}, { start: '2026-12-08' }],
    [P.date, '2026-12-08T14:30+07:00', {}, { start: '2026-12-08T07:30:00.000Z' }],
    [P.date, '2026-12-08 14:30', { timeZone: 'Europe/Berlin' }, { start: '2026-12-08T13:30:00.000Z' }],
    [P.date, '2026-07-08T14:30', { timeZone: 'Europe/Berlin' }, { start: '2026-07-08T12:30:00.000Z' }],
    [P.date, '2026-12-01 .. 2026-12-03', {}, { start: '2026-12-01', end: '2026-12-03' }],
  ])('%s takes %j', (id, input, options, expected) => {
    expect(agentCellValue(prop(id), input, options).value).toEqual(expected);
  });

  it.each<[string, unknown, object, string, string?]>([
    [
      P.people,
      'Ann',
      { members },
      'Invalid value "Ann" for Owner (person). "Ann" matches Ann (ann@one.test) and Ann (ann@two.test). Use an email address.',
    ],
    [P.people, 'Cy', { members }, 'Invalid value "Cy" for Owner (person). Unknown "Cy". Members: Ann, Ann, Bob'],
    [
      P.date,
      '2026-12-08T14:30',
      {},
      'Invalid value "2026-12-08T14:30" for Due (date). "2026-12-08T14:30" has a time but no time zone. Add Z or an offset such as +07:00.',
    ],
    [P.date, '2026-12-08T14:30', { timeZone: 'Mars/Olympus' }, 'Unknown time zone "Mars/Olympus"', 'INVALID_INPUT'],
    [
      P.date,
      'Dec 8',
      {},
      'Invalid value "Dec 8" for Due (date). Use YYYY-MM-DD, or YYYY-MM-DDTHH:mm with Z or an offset (2026-12-08T14:30Z, 2026-12-08T14:30+07:00), and ".." or "->" between two dates for a range.',
    ],
    [P.number, '1e3', {}, 'Invalid value "1e3" for Estimate (number). Expected a number.'],
    [P.done, 'maybe', {}, 'Invalid value "maybe" for Checked (checkbox). Expected true or false.'],
    [P.select, 'green', {}, 'Invalid value "green" for Colour (select). Valid options: red, Blue'],
    [P.tags, 'a, zz', {}, 'Invalid option "zz" for Tags (multi_select). Valid options: a, B'],
  ])('%s refuses %j', (id, input, options, message, code = 'INVALID_CELL') => {
    expect(refusal(() => agentCellValue(prop(id), input, options))).toEqual({ code, message });
  });

  it('creates missing options in the same action as the cell', () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'one' });
    const db = openDatabase(fixture);
    const cell = agentCellValue(prop(P.tags), ['a', 'new one', 'New One'], { createMissingOptions: true });
    expect(cell.newOptions.map((option) => option.name)).toEqual(['new one']);
    expect(db.actions.setAgentCell(fid('r1'), P.tags, cell)).toBe(true);
    const snapshot = readSnapshot(db.dbDoc, db.indexDoc, db.dbId);
    expect(snapshot.rows.get(fid('r1'))?.cells[P.tags]).toEqual([O.a, cell.newOptions[0].id]);
    db.actions.undo();
    expect(readProperties(db.dbDoc).find((p) => p.id === P.tags)?.options).toHaveLength(2);
  });
});

describe('agentViewPatch', () => {
  it('lists the valid operators when one does not fit', () => {
    expect(
      refusal(() => agentViewPatch(properties, { filter: { property: 'Colour', operator: 'gt', value: 1 } })).message,
    ).toBe(
      'Filter condition 1: operator "gt" does not fit Colour (select). Valid operators: is, is_not, is_any_of, is_empty, is_not_empty',
    );
  });

  it.each<[object, string]>([
    [{ filter: { op: 'xor', conditions: [] } }, 'filter.op must be "and" or "or".'],
    [
      { filter: { conditions: Array(21).fill({ property: 'Notes', operator: 'is_empty' }) } },
      'A filter has at most 20 conditions.',
    ],
    [
      { filter: { property: 'Estimate', operator: 'gt', value: 'ten' } },
      'Estimate gt needs a finite number as its value.',
    ],
    [{ sorts: Array(6).fill({ property: 'Notes' }) }, 'A view has at most 5 sorts.'],
    [{ sorts: [{ property: 'Notes', dir: 'up' }] }, 'A sort dir must be "asc" or "desc".'],
    [
      { groupBy: { property: 'Notes' } },
      'Cannot group by Notes (text). Group by a select, status, checkbox, person property.',
    ],
    [{ groupBy: { property: 'Status', order: ['Done', 'done'] } }, '"done" appears twice in groupBy.order'],
    [
      { groupBy: { property: 'Status', order: ['Later'] } },
      'Unknown option "Later" in groupBy.order for Status. Options: Done, Not started, In progress, (none)',
    ],
    [{ columns: [{ property: 'Notes' }, { property: 'notes' }] }, 'Column "Notes" is listed twice.'],
    [{ columns: [{ property: 'Notes', width: 0 }] }, 'Column "Notes": width must be a positive number.'],
  ])('refuses %j', (input, message) => {
    expect(refusal(() => agentViewPatch(properties, input)).message).toBe(message);
  });

  it('keeps unique ids above 10 for gt 10, and describes the view by names', () => {
    const fixture = makeDatabase();
    for (const n of [9, 10, 11, 12]) fixture.addRow({ id: fid('r' + n), title: 't' + n, number: n });
    const patch = agentViewPatch(properties, {
      filter: { property: 'code', operator: 'gt', value: 10 },
      groupBy: { property: 'Status', order: ['(none)', 'done'] },
    });
    const snapshot = readSnapshot(fixture.dbDoc, fixture.indexDoc, fixture.dbId);
    const view = { ...snapshot.views[0], filter: patch.filter!, groupBy: patch.groupBy! };
    const context = { userId: USER, locale: 'en-US', timeZone: 'UTC', now: 0, userName: () => undefined };
    expect(queryView(snapshot, view, context).rows.map((id) => snapshot.rows.get(id)!.number)).toEqual([11, 12]);
    expect(describeView(snapshot.properties, view)).toMatchObject({
      filter: { op: 'and', conditions: [{ property: 'Code', operator: 'gt', value: 10 }] },
      groupBy: { property: 'Status', order: ['(none)', 'Done'] },
    });
  });
});

describe('agentSchemaEdit', () => {
  const opened = () => {
    const fixture = makeDatabase();
    fixture.addRow({ id: fid('r1'), title: 'one', cells: { [P.text]: 'x', [P.select]: O.red } });
    return openDatabase(fixture);
  };
  const snapshot = (db: ReturnType<typeof opened>) => readSnapshot(db.dbDoc, db.indexDoc, db.dbId);

  it('writes no deletion before confirmation, and the preview says what goes', () => {
    const db = opened();
    const before = db.vectors();
    const edit = { op: 'deleteProperty' as const, property: 'notes' };
    expect(previewSchemaEdit(snapshot(db), edit)).toEqual({
      converts: 0,
      clears: 1,
      needsConfirmation: true,
      optionsAdded: [],
    });
    expect(agentSchemaEdit(db.actions, snapshot(db), edit).applied).toBe(false);
    expect(db.vectors()).toEqual(before);
    expect(agentSchemaEdit(db.actions, snapshot(db), edit, true).applied).toBe(true);
    expect(snapshot(db).properties.some((p) => p.id === P.text)).toBe(false);
  });

  it('asks before removing an option in use, not one unused', () => {
    const db = opened();
    const unused = { op: 'updateProperty' as const, property: 'Colour', removeOptions: ['Blue'] };
    expect(previewSchemaEdit(snapshot(db), unused).needsConfirmation).toBe(false);
    expect(previewSchemaEdit(snapshot(db), { ...unused, removeOptions: ['red'] }).needsConfirmation).toBe(true);
  });

  it.each<[object, string]>([
    [{ op: 'addProperty', name: ' ', type: 'text' }, 'Property name must be 1-100 characters'],
    [{ op: 'addProperty', name: 'Notes', type: 'text' }, 'A property named "Notes" already exists'],
    [
      { op: 'addProperty', name: 'X', type: 'formula' },
      'Unknown type "formula". Types: title, text, number, select, multi_select, status, date, checkbox, person, url, created_time, created_by, edited_time, edited_by, started_time, completed_time, unique_id',
    ],
    [{ op: 'addProperty', name: 'X', type: 'title' }, 'A database has exactly one title property'],
    [{ op: 'addProperty', name: 'X', type: 'text', options: [{ name: 'a' }] }, 'text properties have no options'],
    [
      { op: 'addProperty', name: 'X', type: 'select', options: [{ name: 'a' }, { name: 'A' }] },
      'Option name "A" would appear twice',
    ],
    [
      { op: 'addProperty', name: 'X', type: 'select', options: [{ name: 'a', color: 'teal' }] },
      'Unknown color "teal". Use default, gray, brown, orange, yellow, green, blue, purple, pink, red',
    ],
    [
      { op: 'addProperty', name: 'X', type: 'number', numberFormat: 'plain', currency: 'EUR' },
      'currency needs the number format "currency"',
    ],
    [{ op: 'addProperty', name: 'X', type: 'text', prefix: 'AB' }, 'prefix is only for unique_id properties'],
    [{ op: 'deleteProperty', property: 'Name' }, 'The title property cannot be deleted'],
    [{ op: 'updateProperty', property: 'Name', type: 'text' }, 'The title property cannot change type'],
    [
      { op: 'updateProperty', property: 'Notes', type: 'created_time' },
      'Add a new created_time property instead of changing the type',
    ],
    [
      { op: 'updateProperty', property: 'Notes' },
      'Nothing to change: give a name, type, number format, prefix or option changes',
    ],
    [
      { op: 'updateProperty', property: 'Colour', removeOptions: ['red', 'Red'] },
      'Option "Red" appears twice in one update',
    ],
    [
      { op: 'updateProperty', property: 'Colour', removeOptions: ['pink'] },
      'Unknown option "pink" for Colour. Options: red, Blue',
    ],
    [
      { op: 'updateProperty', property: 'Colour', updateOptions: [{ option: 'red', name: 'blue' }] },
      'Option name "blue" would appear twice',
    ],
    [
      {
        op: 'updateProperty',
        property: 'Colour',
        updateOptions: [{ option: 'red', name: 'x' }],
        addOptions: [{ name: 'X' }],
      },
      'Option name "X" would appear twice',
    ],
    [
      { op: 'updateProperty', property: 'Colour', updateOptions: [{ option: 'red', name: ' ' }] },
      'Option names are 1-100 characters.',
    ],
    [
      { op: 'updateProperty', property: 'Colour', updateOptions: [{ option: 'red', color: 'teal' }] },
      'Unknown color "teal". Use default, gray, brown, orange, yellow, green, blue, purple, pink, red',
    ],
    [
      { op: 'updateProperty', property: 'Colour', updateOptions: [{ option: 'pink', name: 'x' }] },
      'Unknown option "pink" for Colour. Options: red, Blue',
    ],
    [
      { op: 'updateProperty', property: 'Colour', updateOptions: [{ option: 'red', group: 'done' }] },
      'group is only for status options',
    ],
    [
      { op: 'updateProperty', property: 'Status', updateOptions: [{ option: 'Done', group: 'later' }] },
      'Unknown group "later". Use todo, in_progress, done',
    ],
    [
      {
        op: 'updateProperty',
        property: 'Colour',
        removeOptions: ['red'],
        updateOptions: [{ option: 'Red', name: 'x' }],
      },
      'Option "Red" appears twice in one update',
    ],
    [
      {
        op: 'updateProperty',
        property: 'Colour',
        removeOptions: ['red'],
        moveOptions: [{ option: 'red', position: 'first' }],
      },
      'Option "red" appears twice in one update',
    ],
    [
      { op: 'updateProperty', property: 'Notes', updateOptions: [{ option: 'red', name: 'x' }] },
      'text properties have no options',
    ],
    [
      { op: 'updateProperty', property: 'Colour', moveOptions: [{ option: 'red' }] },
      'Move "red": give exactly one of before, after or position (first, last)',
    ],
    [
      { op: 'updateProperty', property: 'Colour', moveOptions: [{ option: 'red', before: 'Blue', position: 'last' }] },
      'Move "red": give exactly one of before, after or position (first, last)',
    ],
    [
      { op: 'updateProperty', property: 'Colour', moveOptions: [{ option: 'red', position: 'middle' }] },
      'Move "red": position must be first or last',
    ],
    [
      { op: 'updateProperty', property: 'Colour', moveOptions: [{ option: 'red', after: ' RED ' }] },
      'Move "red": cannot be placed next to itself',
    ],
    [
      { op: 'updateProperty', property: 'Colour', moveOptions: [{ option: 'red', before: 'pink' }] },
      'Unknown option "pink" for Colour. Options: red, Blue',
    ],
  ])('refuses %j before writing', (edit, message) => {
    const db = opened();
    const before = db.vectors();
    expect(refusal(() => previewSchemaEdit(snapshot(db), edit as never)).message).toBe(message);
    expect(refusal(() => agentSchemaEdit(db.actions, snapshot(db), edit as never, true)).message).toBe(message);
    expect(db.vectors()).toEqual(before);
  });

  it.each<[string, object]>([
    [
      'a rename, type and format',
      { op: 'updateProperty', property: 'Notes', name: 'Cost', type: 'number', numberFormat: 'commas' },
    ],
    [
      'a rename with option changes',
      {
        op: 'updateProperty',
        property: 'Colour',
        name: 'Hue',
        removeOptions: ['Blue'],
        addOptions: [{ name: 'teal' }],
      },
    ],
    [
      'a new property with options',
      { op: 'addProperty', name: 'Size', type: 'select', options: [{ name: 'S' }, { name: 'M' }] },
    ],
  ])('undoes %s in one step', (_, edit) => {
    const db = opened();
    const before = snapshot(db).properties;
    expect(agentSchemaEdit(db.actions, snapshot(db), edit as never, true).applied).toBe(true);
    expect(snapshot(db).properties).not.toEqual(before);
    expect(db.actions.undo()).toBe(true);
    expect(snapshot(db).properties).toEqual(before);
  });

  it.each<[string, object, Array<[string, string]>]>([
    [
      'renames and recolours an option',
      { property: 'Colour', updateOptions: [{ option: 'red', name: ' Crimson ', color: 'pink' }] },
      [
        ['Crimson', 'pink'],
        ['Blue', 'blue'],
      ],
    ],
    [
      'swaps two option names',
      { property: 'Colour', updateOptions: [{ option: 'red', name: 'Blue' }, { option: 'blue', name: 'red' }] },
      [
        ['Blue', 'red'],
        ['red', 'blue'],
      ],
    ],
    [
      'gives a renamed option\'s old name to a new option',
      {
        property: 'Colour',
        updateOptions: [{ option: 'red', name: 'Scarlet' }],
        addOptions: [{ name: 'red', color: 'red' }],
      },
      [
        ['Scarlet', 'red'],
        ['Blue', 'blue'],
        ['red', 'red'],
      ],
    ],
    [
      'moves an option to the front',
      { property: 'Status', moveOptions: [{ option: 'in progress', position: 'first' }] },
      [
        ['In progress', 'blue'],
        ['Done', 'green'],
        ['Not started', 'default'],
      ],
    ],
    [
      'moves an option after another',
      { property: 'Status', moveOptions: [{ option: 'Done', after: 'In progress' }] },
      [
        ['Not started', 'default'],
        ['In progress', 'blue'],
        ['Done', 'green'],
      ],
    ],
    [
      'runs option moves in their order',
      {
        property: 'Status',
        moveOptions: [
          { option: 'Not started', position: 'last' },
          { option: 'Done', before: 'Not started' },
        ],
      },
      [
        ['In progress', 'blue'],
        ['Done', 'green'],
        ['Not started', 'default'],
      ],
    ],
  ])('%s', (_, change, expected) => {
    const db = opened();
    const edit = { op: 'updateProperty', ...change } as never;
    expect(previewSchemaEdit(snapshot(db), edit).needsConfirmation).toBe(false);
    expect(agentSchemaEdit(db.actions, snapshot(db), edit).applied).toBe(true);
    const name = (change as { property: string }).property;
    const options = snapshot(db).properties.find((p) => p.name === name)!.options;
    expect(options.map((option) => [option.name, option.color])).toEqual(expected);
  });

  it('moves a status option to another group', () => {
    const db = opened();
    const edit: AgentSchemaEdit = { op: 'updateProperty', property: 'Status', updateOptions: [{ option: 'In progress', group: 'done' }] };
    expect(agentSchemaEdit(db.actions, snapshot(db), edit).applied).toBe(true);
    const options = snapshot(db).properties.find((p) => p.name === 'Status')!.options;
    expect(options.find((option) => option.name === 'In progress')!.group).toBe('done');
  });

  it('adds a property with its options', () => {
    const db = opened();
    const result = agentSchemaEdit(db.actions, snapshot(db), {
      op: 'addProperty',
      name: 'Size',
      type: 'select',
      options: [{ name: 'S' }, { name: 'M', color: 'red' }],
    });
    expect(result.applied).toBe(true);
    const size = snapshot(db).properties.find((p) => p.name === 'Size')!;
    expect(size.options.map((option) => [option.name, option.color])).toEqual([
      ['S', 'gray'],
      ['M', 'red'],
    ]);
  });
});
