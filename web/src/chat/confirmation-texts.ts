// The sentences a confirmation card's resolution produces: the toast and the follow-up message that tells the
// agent what the person decided. Follow-ups are sent as their own turn, so the agent continues from them.
import type { BlocksConfirmationRecord, CanvasConfirmationRecord, DeleteConfirmationRecord, SchemaConfirmationRecord } from './thread-shape';

export const quoted = (title: string) => `“${title}”`;
const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export type Outcome = { kind: 'confirmed'; alreadyDone?: boolean } | { kind: 'cancelled' } | { kind: 'failed'; message: string };

export interface Resolution {
  toast?: string;
  followUp: string;
}

export function deleteResolution(record: DeleteConfirmationRecord, outcome: Outcome): Resolution {
  const title = quoted(record.title);
  if (outcome.kind === 'cancelled') return { followUp: `Cancelled deleting ${record.nodeKind} ${title}. Please continue without deleting it.` };
  if (outcome.kind === 'failed') return { toast: outcome.message, followUp: `Could not delete ${record.nodeKind} ${title}: ${outcome.message}. Please continue without it.` };
  return {
    toast: outcome.alreadyDone ? `${title} was already moved to Trash` : `Moved ${title} to Trash`,
    followUp: `Confirmed: moved ${record.nodeKind} ${title} to Trash. Please continue.`,
  };
}

const SCHEMA_WORDS = {
  addProperty: { joint: ' to ', done: 'added', verb: 'add', doing: 'adding' },
  deleteProperty: { joint: ' from ', done: 'deleted', verb: 'delete', doing: 'deleting' },
  updateProperty: { joint: ' in ', done: 'changed', verb: 'change', doing: 'changing' },
} as const;

export function schemaWhat(record: SchemaConfirmationRecord): string {
  const words = SCHEMA_WORDS[record.edit.op];
  return 'property ' + record.propertyName + words.joint + (record.dbTitle?.trim() ? record.dbTitle : 'the database');
}

export function schemaResolution(record: SchemaConfirmationRecord, outcome: Outcome): Resolution {
  const words = SCHEMA_WORDS[record.edit.op];
  const what = schemaWhat(record);
  if (outcome.kind === 'cancelled') return { followUp: `Cancelled ${words.doing} ${what}. Please continue without it.` };
  if (outcome.kind === 'failed') return { toast: outcome.message, followUp: `Could not ${words.verb} ${what}: ${outcome.message}. Please continue without it.` };
  const cleared = record.cleared > 0 ? ` (${plural(record.cleared, 'value', 'values')} cleared)` : '';
  return { toast: `Changed ${what}`, followUp: `Confirmed: ${words.done} ${what}${cleared}. Please continue.` };
}

export function changeResolution(record: BlocksConfirmationRecord | CanvasConfirmationRecord, outcome: Outcome): Resolution {
  const title = quoted(record.pageTitle);
  const what = record.kind === 'blocks_confirmation' ? 'block' : 'canvas';
  if (outcome.kind === 'cancelled') return { followUp: `Cancelled the ${what} change on ${title}. Please continue without it.` };
  if (outcome.kind === 'failed') return { toast: outcome.message, followUp: `Could not apply the ${what} change on ${title}: ${outcome.message}. Please continue without it.` };
  return { toast: `Changed ${title}`, followUp: `Confirmed: applied the ${what} change on ${title}. Please continue.` };
}

/** The delete dialog's text: what goes, what goes with it, and that it can come back. */
export function deleteDialogText(record: DeleteConfirmationRecord): string {
  let text = quoted(record.title) + ' will be moved to Trash.';
  if (record.descendantCount > 0) {
    const preview = record.descendantPreview ?? [];
    const more = preview.length > 0 && preview.length < record.descendantCount ? ', …' : '';
    const names = preview.length > 0 ? ` (${preview.join(', ')}${more})` : '';
    text += ` Includes ${plural(record.descendantCount, 'nested item', 'nested items')}${names}.`;
  }
  return text + ' You can restore it from Trash later. Once confirmed, AI will continue.';
}

export function clearedText(count: number): string {
  return plural(count, 'value', 'values');
}
