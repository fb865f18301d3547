import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { getCanvasElement, listCanvasElements } from '../canvas/surface';
import { fieldsOf, putRaw } from '../canvas/test-canvas';
import { trashNode } from '../documents/tree-changes';
import { getNode } from '../documents/tree-queries';
import { EDIT_WAITS } from './page-tools';
import { applyLocalCanvasOps } from './canvas-tools';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('page Board\nfolder Box');
  await w.withPage('Board', (doc) => {
    putRaw(doc, 's1', fieldsOf('shape', 's1', { x: 0, y: 400, label: 'Start here' }));
    putRaw(doc, 'f1', fieldsOf('frame', 'f1', { x: 0, y: 800, title: 'Sprint' }));
  });
});
afterEach(() => w.close());

const state = () => w.withPage('Board', (doc) => Y.encodeStateVector(doc).join());

describe('edit_canvas', () => {
  it('applies the ops, names what it made and tells the viewers', async () => {
    const result = await w.call('edit_canvas', { pageId: 'Board', ops: [{ op: 'add', type: 'note', text: 'Idea', ref: 'n' }, { op: 'connect', from: 'n', to: 's1' }] });
    expect(result).toMatchObject({ ok: true, kind: 'canvas_edit', pageId: 'Board', title: 'Board', created: 2, changed: 0, deleted: 0, madeInBrowser: true });
    const [noteId, connectorId] = result.createdIds as string[];
    expect(result.refs).toEqual({ n: noteId });
    expect(result.anchorId).toBe(noteId);
    expect(await w.withPage('Board', (doc) => getCanvasElement(doc, connectorId)?.type)).toBe('connector');
    expect(w.activity.map(([pageId, steps]) => [pageId, steps.map((step) => step.k)])).toEqual([['Board', ['add', 'connect']]]);
  });

  it('asks before deleting, listing what would go, and changes nothing', async () => {
    const before = await state();
    const result = await w.call('edit_canvas', { pageId: 'Board', ops: [{ op: 'delete', id: 's1' }, { op: 'delete', id: 'f1' }] });
    expect(result).toMatchObject({
      ok: true,
      kind: 'canvas_confirmation',
      requiresConfirmation: true,
      status: 'awaiting_user_confirmation',
      pageId: 'Board',
      pageTitle: 'Board',
      items: [
        { id: 's1', type: 'shape', text: 'Start here', madeBy: 'person' },
        { id: 'f1', type: 'frame', text: 'Sprint', madeBy: 'person' },
      ],
      title: 'Change the canvas of "Board"',
      message: EDIT_WAITS,
    });
    expect(result.reason).toEqual(expect.any(String));
    expect(await state()).toBe(before);
  });

  it('deletes at once with the setting on', async () => {
    const result = await w.call('edit_canvas', { pageId: 'Board', ops: [{ op: 'delete', id: 's1' }] }, { allowWithoutAsking: true });
    expect(result).toMatchObject({ kind: 'canvas_edit', deleted: 1, doneWithoutAsking: { reason: 'setting' } });
    expect(await w.withPage('Board', (doc) => getCanvasElement(doc, 's1'))).toBeNull();
    expect(w.activity[0][1]).toEqual([{ k: 'delete', ids: ['s1'], rects: [expect.any(Array)] }]);
  });

  it('switches the page to canvas mode when asked', async () => {
    await w.call('edit_canvas', { pageId: 'Board', ops: [{ op: 'add', type: 'text', text: 'Hi' }], switchToCanvas: true });
    expect(getNode(w.index, 'Board')!.mode).toBe('canvas');
  });

  it.each([
    ['an unknown op', { pageId: 'Board', ops: [{ op: 'paint' }] }, "ops[0]: unknown op 'paint'. Ops: add, connect, setText, style, move, resize, duplicate, delete, arrange"],
    ['a folder', { pageId: 'Box', ops: [{ op: 'add', type: 'note' }] }, 'Only pages can be edited.'],
    ['more than 200 ops', { pageId: 'Board', ops: Array.from({ length: 201 }, () => ({ op: 'add', type: 'note' })) }, 'ops must hold at most 200 items'],
  ])('refuses %s, writing nothing', async (_, input, error) => {
    const before = await state();
    expect(await w.call('edit_canvas', input)).toEqual({ error, pageId: input.pageId });
    expect(await state()).toBe(before);
  });

  it('answers the confirmation card\'s call for a page in the trash without throwing', async () => {
    trashNode(w.index, 'Board');
    expect(await applyLocalCanvasOps(w.context, 'Board', { ops: [{ op: 'delete', id: 's1' }] }, { confirm: true })).toEqual({
      ok: false,
      needsConfirm: false,
      error: 'Cannot edit a page in the trash',
      pageTitle: '',
      items: [],
    });
  });
});

describe('add_diagram', () => {
  it('draws a flowchart and names its nodes', async () => {
    const result = await w.call('add_diagram', { pageId: 'Board', mermaid: 'flowchart LR\n  A[Plan] --> B[Build]' });
    expect(result).toMatchObject({ ok: true, kind: 'canvas_edit', changed: 0, deleted: 0, madeInBrowser: true });
    expect(Object.keys(result.nodeIds as object).sort()).toEqual(['A', 'B']);
    const made = await w.withPage('Board', (doc) => listCanvasElements(doc).filter((element) => (result.createdIds as string[]).includes(element.id)).map((element) => element.type).sort());
    expect(made).toEqual(['connector', 'shape', 'shape']);
    expect(result.created).toBe(3);
    expect(w.activity).toHaveLength(1);
  });

  it.each<[string, () => void, string, string]>([
    [
      'another kind of diagram',
      () => {},
      'pie\n  "a": 1',
      "'pie' diagrams are not supported. Supported: flowchart (graph, flowchart); state (stateDiagram, stateDiagram-v2). Draw it with edit_canvas (notes, shapes and connectors) instead.",
    ],
    ['a page in the trash', () => trashNode(w.index, 'Board'), 'flowchart LR\n A-->B', 'Cannot edit a page in the trash'],
  ])('refuses %s, drawing nothing', async (_, arrange, mermaid, error) => {
    arrange();
    const before = await state();
    expect(await w.call('add_diagram', { pageId: 'Board', mermaid })).toEqual({ error, pageId: 'Board' });
    expect(await state()).toBe(before);
  });
});
