import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fieldsOf, putRaw } from '../canvas/test-canvas';
import { getCanvasElement } from '../canvas/surface';
import { readSnapshot } from '../databases/snapshot';
import { fid, P } from '../databases/testing/fixture';
import { getNode } from '../documents/tree-queries';
import { attrs, database, doc, p } from '../editor/schema/test-notation';
import { confirmedChanges } from './confirmed-changes';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

const R1 = fid('r1');
const DB = fid('db');

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('page Plan');
  await w.addDatabase([{ id: R1, title: 'One', cells: { [P.text]: 'filled' } }]);
  await w.writeBlocks('Plan', doc(p(attrs({ id: 'b1' }), 'Intro'), database(DB)));
  await w.withPage('Plan', (page) => putRaw(page, 's1', fieldsOf('shape', 's1')));
});
afterEach(() => w.close());

describe('changes the person confirmed on a card', () => {
  it('makes each held-back change', async () => {
    const changes = confirmedChanges(w.context);
    const [, tableId] = await w.blockIds('Plan');
    await changes.applyBlocks({ pageId: 'Plan', ops: [{ delete: tableId }] });
    expect(await w.blockIds('Plan')).toEqual(['b1']);
    await changes.applyCanvas({ pageId: 'Plan', ops: [{ op: 'delete', id: 's1' }], embedInPage: false });
    expect(await w.withPage('Plan', (page) => getCanvasElement(page, 's1'))).toBeNull();
    await changes.applySchema({ dbId: DB, edit: { op: 'deleteProperty', property: 'Notes' } });
    expect(await w.withDatabase(DB, (d) => readSnapshot(d).properties.some((property) => property.id === P.text))).toBe(false);
    await changes.trashRow({ nodeId: R1 });
    expect(getNode(w.index, R1)!.trashedAt).toBeTypeOf('number');
  });

  it.each<[string, (changes: ReturnType<typeof confirmedChanges>) => Promise<void>, string]>([
    ['blocks removed meanwhile', (c) => c.applyBlocks({ pageId: 'Plan', ops: [{ delete: 'gone' }] }), 'Op 1: block not found: gone'],
    ['a canvas element removed meanwhile', (c) => c.applyCanvas({ pageId: 'Plan', ops: [{ op: 'delete', id: 'gone' }] }), expect.stringContaining('gone') as never],
    ['a property removed meanwhile', (c) => c.applySchema({ dbId: DB, edit: { op: 'deleteProperty', property: 'Nope' } }), expect.stringMatching(/^Unknown property "Nope"/) as never],
    ['a row already in the trash', async (c) => (await c.trashRow({ nodeId: R1 }), c.trashRow({ nodeId: R1 })), 'The row is already in the trash'],
  ])('says why when %s', async (_, act, message) => {
    await expect(act(confirmedChanges(w.context))).rejects.toThrow(expect.objectContaining({ message }));
  });

  it('changes nothing in a read-only workspace', async () => {
    const changes = confirmedChanges({ ...w.context, canEdit: false });
    await expect(changes.applyBlocks({ pageId: 'Plan', ops: [{ delete: 'b1' }] })).rejects.toThrow('This workspace is read-only');
    await expect(changes.applySchema({ dbId: DB, edit: { op: 'deleteProperty', property: 'Notes' } })).rejects.toThrow('This workspace is read-only');
    expect(await w.blockIds('Plan')).toHaveLength(2);
  });
});
