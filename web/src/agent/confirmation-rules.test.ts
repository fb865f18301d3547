// Which changes wait for the person, across the tools: every destructive call asks first, acts at once with a
// typed quote or the setting, and a harmless call of the same tools never asks.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { fid, P } from '../databases/testing/fixture';
import { fieldsOf, putRaw } from '../canvas/test-canvas';
import { attrs, database, doc, p } from '../editor/schema/test-notation';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');
const DB = fid('db');
const QUOTE = 'go ahead and do it now';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('folder Old\n  page Inside\npage Plan');
  await w.addDatabase([{ id: R1, title: 'One', cells: { [P.text]: 'filled' } }]);
  await w.writeBlocks('Plan', doc(p(attrs({ id: 'b1' }), 'Intro'), database(DB)));
  await w.withPage('Plan', (page) => putRaw(page, 's1', fieldsOf('shape', 's1', { y: 400 })));
});
afterEach(() => w.close());

/** The state vectors of the three documents a case may touch: equal when nothing was written. */
const written = async () =>
  [Y.encodeStateVector(w.index), await w.withDatabase(DB, Y.encodeStateVector), await w.withPage('Plan', Y.encodeStateVector)].map((v) => v.join()).join('|');

const CASES: [string, string, () => Promise<Record<string, unknown>>, string, string][] = [
  ['trashing a folder', 'delete_node', async () => ({ nodeId: 'Old' }), 'delete_confirmation', 'node_trashed'],
  ['trashing a row', 'trash_database_row', async () => ({ databaseId: DB, rowId: R1 }), 'delete_confirmation', 'row_trashed'],
  ['deleting a database block', 'edit_blocks', async () => ({ pageId: 'Plan', ops: [{ delete: (await w.blockIds('Plan'))[1] }] }), 'blocks_confirmation', 'block_edit'],
  ['deleting a canvas element', 'edit_canvas', async () => ({ pageId: 'Plan', ops: [{ op: 'delete', id: 's1' }] }), 'canvas_confirmation', 'canvas_edit'],
  ['a type change that empties cells', 'update_database_property', async () => ({ databaseId: DB, property: 'Notes', type: 'date' }), 'schema_confirmation', 'property_update'],
  ['deleting a property', 'delete_database_property', async () => ({ databaseId: DB, property: 'Estimate' }), 'schema_confirmation', 'property_delete'],
];

describe('the confirmation rules', () => {
  it.each(CASES)('%s waits for the person and changes nothing', async (_, tool, input, asks) => {
    const call = await input();
    const before = await written();
    const result = await w.call(tool, call);
    expect(result).toMatchObject({ ok: true, kind: asks, requiresConfirmation: true, status: 'awaiting_user_confirmation', message: expect.stringMatching(/^Awaiting user confirmation in the UI\./) });
    expect(await written()).toBe(before);
  });

  it.each(CASES)('%s acts at once when the call quotes the person', async (_, tool, input, _asks, acts) => {
    w.say('Yes, ' + QUOTE + ' please');
    expect(await w.call(tool, { ...(await input()), confirm: true, userInstruction: QUOTE })).toMatchObject({ ok: true, kind: acts, doneWithoutAsking: { reason: 'quote', quote: QUOTE } });
  });

  it.each(CASES)('%s acts at once with the setting on', async (_, tool, input, _asks, acts) => {
    expect(await w.call(tool, await input(), { allowWithoutAsking: true })).toMatchObject({ ok: true, kind: acts, doneWithoutAsking: { reason: 'setting' } });
  });

  it.each(CASES)('%s still asks when the quote is only in a confirmation follow-up', async (_, tool, input, asks) => {
    w.say('tidy up');
    w.say(QUOTE, 'follow_up');
    expect(await w.call(tool, { ...(await input()), confirm: true, userInstruction: QUOTE })).toMatchObject({ kind: asks });
  });

  it.each<[string, string, () => Promise<Record<string, unknown>>, string]>([
    ['adding to the canvas', 'edit_canvas', async () => ({ pageId: 'Plan', ops: [{ op: 'add', type: 'note', text: 'Hi' }] }), 'canvas_edit'],
    ['adding blocks', 'edit_blocks', async () => ({ pageId: 'Plan', ops: [{ insert: 'More', after: 'b1' }] }), 'block_edit'],
    ['renaming a property', 'update_database_property', async () => ({ databaseId: DB, property: 'Notes', name: 'Remarks' }), 'property_update'],
    ['a type change that keeps every value', 'update_database_property', async () => ({ databaseId: DB, property: 'Notes', type: 'select' }), 'property_update'],
  ])('%s never asks', async (_, tool, input, acts) => {
    const result = await w.call(tool, await input());
    expect(result).toMatchObject({ ok: true, kind: acts });
    expect(result).not.toHaveProperty('doneWithoutAsking');
  });
});
