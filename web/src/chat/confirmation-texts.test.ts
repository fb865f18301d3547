// What each resolution of a confirmation card tells the person and the agent.
import { describe, expect, it } from 'vitest';
import { changeResolution, deleteDialogText, deleteResolution, schemaResolution } from './confirmation-texts';
import type { BlocksConfirmationRecord, CanvasConfirmationRecord, DeleteConfirmationRecord, SchemaConfirmationRecord } from './thread-shape';

const folder: DeleteConfirmationRecord = { kind: 'delete_node', status: 'pending', nodeId: 'n', nodeKind: 'folder', title: 'Work', path: [], descendantCount: 0 };
const schema = (op: SchemaConfirmationRecord['edit']['op'], cleared = 0, dbTitle?: string): SchemaConfirmationRecord => ({
  kind: 'schema_confirmation',
  status: 'pending',
  dbId: 'd',
  propertyName: 'Status',
  edit: { op },
  cleared,
  title: 'Change',
  ...(dbTitle ? { dbTitle } : {}),
});
const blocks: BlocksConfirmationRecord = { kind: 'blocks_confirmation', status: 'pending', pageId: 'p', pageTitle: 'Plan', ops: [], title: 't' };
const canvas: CanvasConfirmationRecord = { kind: 'canvas_confirmation', status: 'pending', pageId: 'p', pageTitle: 'Board', ops: [], items: [], title: 't' };

describe('the resolutions of confirmation cards', () => {
  it.each([
    ['a delete confirmed', deleteResolution(folder, { kind: 'confirmed' }), 'Moved “Work” to Trash', 'Confirmed: moved folder “Work” to Trash. Please continue.'],
    ['a delete of an item trashed meanwhile', deleteResolution(folder, { kind: 'confirmed', alreadyDone: true }), '“Work” was already moved to Trash', 'Confirmed: moved folder “Work” to Trash. Please continue.'],
    ['a delete cancelled', deleteResolution(folder, { kind: 'cancelled' }), undefined, 'Cancelled deleting folder “Work”. Please continue without deleting it.'],
    ['a property added', schemaResolution(schema('addProperty', 0, 'Tasks'), { kind: 'confirmed' }), 'Changed property Status to Tasks', 'Confirmed: added property Status to Tasks. Please continue.'],
    ['a property deleted, clearing values', schemaResolution(schema('deleteProperty', 3), { kind: 'confirmed' }), 'Changed property Status from the database', 'Confirmed: deleted property Status from the database (3 values cleared). Please continue.'],
    ['a property changed, clearing one value', schemaResolution(schema('updateProperty', 1, 'Tasks'), { kind: 'confirmed' }), 'Changed property Status in Tasks', 'Confirmed: changed property Status in Tasks (1 value cleared). Please continue.'],
    ['a property change that failed', schemaResolution(schema('updateProperty', 0, 'Tasks'), { kind: 'failed', message: 'Locked' }), 'Locked', 'Could not change property Status in Tasks: Locked. Please continue without it.'],
    ['a property add cancelled', schemaResolution(schema('addProperty'), { kind: 'cancelled' }), undefined, 'Cancelled adding property Status to the database. Please continue without it.'],
    ['a block change applied', changeResolution(blocks, { kind: 'confirmed' }), 'Changed “Plan”', 'Confirmed: applied the block change on “Plan”. Please continue.'],
    ['a canvas change that failed', changeResolution(canvas, { kind: 'failed', message: 'Gone' }), 'Gone', 'Could not apply the canvas change on “Board”: Gone. Please continue without it.'],
    ['a canvas change cancelled', changeResolution(canvas, { kind: 'cancelled' }), undefined, 'Cancelled the canvas change on “Board”. Please continue without it.'],
  ])('%s', (_, resolution, toast, followUp) => {
    expect(resolution).toEqual(toast === undefined ? { followUp } : { toast, followUp });
  });

  it.each<[number, string[] | undefined, string]>([
    [0, undefined, '“Work” will be moved to Trash. You can restore it from Trash later. Once confirmed, AI will continue.'],
    [1, ['Plan'], '“Work” will be moved to Trash. Includes 1 nested item (Plan). You can restore it from Trash later. Once confirmed, AI will continue.'],
    [5, ['Plan', 'Notes'], '“Work” will be moved to Trash. Includes 5 nested items (Plan, Notes, …). You can restore it from Trash later. Once confirmed, AI will continue.'],
  ])('asks about a delete holding %i items', (descendantCount, descendantPreview, text) => {
    expect(deleteDialogText({ ...folder, descendantCount, ...(descendantPreview ? { descendantPreview } : {}) })).toBe(text);
  });
});
