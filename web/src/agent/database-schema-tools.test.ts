import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { fid, O, P } from '../databases/testing/fixture';
import { readSnapshot } from '../databases/snapshot';
import { setFolderRole } from '../documents/tree-changes';
import { getNode, listNodes } from '../documents/tree-queries';
import { SCHEMA_WAITS } from './database-schema-tools';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');

let w: AgentWorkspace;
let db: string;
beforeEach(async () => {
  w = await openAgentWorkspace('folder Inbox\npage Notes');
  db = await w.addDatabase([{ id: R1, title: 'One', cells: { [P.select]: O.red, [P.text]: 'kept' } }]);
});
afterEach(() => w.close());

const properties = () => w.withDatabase(db, (doc) => readSnapshot(doc, w.index, db).properties);
const state = () => w.withDatabase(db, (doc) => Y.encodeStateVector(doc).join());

describe('create_database', () => {
  it('creates a database with its starter properties and the given ones, marked as made by the AI', async () => {
    setFolderRole(w.index, 'inbox', 'Inbox');
    const result = await w.call('create_database', {
      title: 'Reading',
      inbox: true,
      properties: [{ name: 'Genre', type: 'select', options: [{ name: 'Novel' }, { name: 'Essay', color: 'blue' }] }, { name: 'Pages', type: 'number' }],
    });
    expect(result).toMatchObject({ ok: true, kind: 'database_create', dbTitle: 'Reading', path: ['Inbox', 'Reading'], createdOptions: ['Novel', 'Essay'], madeInBrowser: true });
    const names = (result.properties as { name: string }[]).map((property) => property.name);
    expect(names).toEqual(expect.arrayContaining(['Genre', 'Pages']));
    expect(result.summary).toBe('Created database "Reading" with ' + names.length + ' properties');
    expect(getNode(w.index, result.dbId as string)).toMatchObject({ kind: 'database', parentId: 'Inbox', origin: { by: 'ai', reviewed: false } });
  });

  it('creates nothing when one property is bad', async () => {
    const before = listNodes(w.index).length;
    expect(
      await w.call('create_database', { title: 'Reading', properties: [{ name: 'Pages', type: 'number' }, { name: 'Pages', type: 'text' }] }),
    ).toEqual({ error: 'A property named "Pages" already exists' });
    expect(await w.call('create_database', { title: 'Reading', properties: [{ name: 'When', type: 'calendar' }] })).toMatchObject({ error: expect.stringMatching(/^Unknown type "calendar". Types: title, text/) });
    expect(listNodes(w.index).length).toBe(before);
  });

  it.each([
    ['a blank title', { title: ' ' }, 'title is required'],
    ['a missing parent', { title: 'X', parentId: 'Nowhere' }, 'Parent not found: Nowhere'],
    ['a database as parent', { title: 'X', parentId: fid('db') }, 'Cannot create a database inside another database.'],
  ])('refuses %s', async (_, input, error) => {
    expect(await w.call('create_database', input)).toEqual({ error });
  });
});

describe('add_database_property', () => {
  it('adds a property after another', async () => {
    const result = await w.call('add_database_property', { databaseId: db, name: 'Size', type: 'select', options: [{ name: 'S' }, { name: 'M' }], after: 'Name' });
    expect(result).toMatchObject({ ok: true, kind: 'property_add', dbTitle: 'Tasks', propertyName: 'Size', createdOptions: ['S', 'M'], summary: 'Added property Size (select) to Tasks' });
    expect((await properties()).map((property) => property.name).slice(0, 2)).toEqual(['Name', 'Size']);
  });

  it('refuses a name in use and writes nothing', async () => {
    const before = await state();
    expect(await w.call('add_database_property', { databaseId: db, name: ' notes ', type: 'text' })).toEqual({ error: 'A property named "notes" already exists', databaseId: db });
    expect(await state()).toBe(before);
  });
});

describe('update_database_property', () => {
  it('renames and edits options at once when no filled cell is emptied', async () => {
    const result = await w.call('update_database_property', { databaseId: db, property: 'Colour', name: 'Hue', updateOptions: [{ name: 'Blue', newName: 'Navy' }], addOptions: [{ name: 'Green' }] });
    expect(result).toMatchObject({ ok: true, kind: 'property_update', propertyName: 'Hue', cleared: 0, createdOptions: ['Green'], summary: 'Updated property Hue in Tasks' });
    expect(result.doneWithoutAsking).toBeUndefined();
    expect((await properties()).find((property) => property.id === P.select)!.options.map((option) => option.name)).toEqual(['red', 'Navy', 'Green']);
  });

  it('asks before removing an option in use, changing nothing', async () => {
    const before = await state();
    const result = await w.call('update_database_property', { databaseId: db, property: 'Colour', removeOptions: ['red'] });
    expect(result).toEqual({
      ok: true,
      kind: 'schema_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      dbId: db,
      dbTitle: 'Tasks',
      propertyId: P.select,
      propertyName: 'Colour',
      edit: { op: 'updateProperty', property: 'Colour', removeOptions: ['red'] },
      cleared: 0,
      title: 'Change property Colour in Tasks',
      message: SCHEMA_WAITS,
    });
    expect(await state()).toBe(before);
  });

  it('asks before a type change that clears values, and makes it with the setting on', async () => {
    const asked = await w.call('update_database_property', { databaseId: db, property: 'Colour', type: 'date' });
    expect(asked).toMatchObject({ kind: 'schema_confirmation', cleared: 1 });
    const done = await w.call('update_database_property', { databaseId: db, property: 'Colour', type: 'date' }, { allowWithoutAsking: true });
    expect(done).toMatchObject({ kind: 'property_update', cleared: 1, doneWithoutAsking: { reason: 'setting' } });
    expect((await properties()).find((property) => property.id === P.select)!.type).toBe('date');
  });
});

describe('delete_database_property', () => {
  it('always asks first', async () => {
    expect(await w.call('delete_database_property', { databaseId: db, property: 'Notes' })).toMatchObject({
      kind: 'schema_confirmation',
      propertyName: 'Notes',
      edit: { op: 'deleteProperty', property: 'Notes' },
      cleared: 1,
      title: 'Delete property Notes from Tasks',
    });
    expect((await properties()).some((property) => property.id === P.text)).toBe(true);
  });

  it('deletes at once when the person typed the instruction', async () => {
    w.say('Delete the notes column please');
    expect(await w.call('delete_database_property', { databaseId: db, property: 'Notes', confirm: true, userInstruction: 'delete the notes column' })).toMatchObject({
      kind: 'property_delete',
      cleared: 1,
      summary: 'Deleted property Notes from Tasks (1 values cleared)',
      doneWithoutAsking: { reason: 'quote', quote: 'delete the notes column' },
    });
    expect((await properties()).some((property) => property.id === P.text)).toBe(false);
  });

  it.each([
    ['the title property', 'Name', 'The title property cannot be deleted'],
    ['an unknown property', 'Nope', expect.stringMatching(/^Unknown property "Nope". Valid properties: /)],
  ])('refuses %s', async (_, property, error) => {
    expect(await w.call('delete_database_property', { databaseId: db, property }, { allowWithoutAsking: true })).toEqual({ error, databaseId: db });
  });
});
