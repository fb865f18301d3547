// Carrying out a confirmation card's decision: a delete the panel does itself (one undo step, then the index is
// written), the other changes through the agent's own tools. Gives the resolution's toast and follow-up, and the
// status the card keeps.
import type * as Y from 'yjs';
import { changeResolution, deleteResolution, schemaResolution, type Outcome, type Resolution } from '../../chat/confirmation-texts';
import type { ConfirmationStatus, ToolCallRecord } from '../../chat/thread-shape';
import type { DocManager } from '../../documents/doc-manager';
import { trashNode } from '../../documents/tree-changes';
import { getNode, isInTrash } from '../../documents/tree-queries';
import type { ConfirmationKind } from './chat-cards';
import type { ChatConfirmations } from './chat-runtime';

export const NOT_IN_THIS_BUILD = "This change can't be applied from this chat yet";

export interface ConfirmationContext {
  indexDoc: Y.Doc;
  docs: DocManager;
  confirmations?: ChatConfirmations;
}

export interface ResolvedCard extends Resolution {
  status: ConfirmationStatus;
  failed: boolean;
}

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : 'Something went wrong.');

async function confirmDelete(call: ToolCallRecord, context: ConfirmationContext): Promise<Outcome> {
  const record = call.confirmation!;
  if (record.nodeKind === 'row') {
    if (!context.confirmations?.trashRow) return { kind: 'failed', message: NOT_IN_THIS_BUILD };
    await context.confirmations.trashRow(record);
    return { kind: 'confirmed' };
  }
  const node = getNode(context.indexDoc, record.nodeId);
  if (!node || isInTrash(context.indexDoc, record.nodeId)) return { kind: 'confirmed', alreadyDone: true };
  trashNode(context.indexDoc, record.nodeId);
  await context.docs.flush();
  return { kind: 'confirmed' };
}

async function apply(run: (() => Promise<void>) | undefined): Promise<Outcome> {
  if (!run) return { kind: 'failed', message: NOT_IN_THIS_BUILD };
  await run();
  return { kind: 'confirmed' };
}

export async function resolveConfirmation(call: ToolCallRecord, kind: ConfirmationKind, decision: 'confirmed' | 'cancelled', context: ConfirmationContext): Promise<ResolvedCard> {
  let outcome: Outcome = { kind: 'cancelled' };
  const tools = context.confirmations;
  if (decision === 'confirmed') {
    try {
      if (kind === 'confirmation') outcome = await confirmDelete(call, context);
      else if (kind === 'schemaConfirmation') outcome = await apply(tools && (() => tools.applySchema(call.schemaConfirmation!)));
      else if (kind === 'blocksConfirmation') outcome = await apply(tools && (() => tools.applyBlocks(call.blocksConfirmation!)));
      else outcome = await apply(tools && (() => tools.applyCanvas(call.canvasConfirmation!)));
    } catch (failure) {
      outcome = { kind: 'failed', message: messageOf(failure) };
    }
  }
  const resolution =
    kind === 'confirmation'
      ? deleteResolution(call.confirmation!, outcome)
      : kind === 'schemaConfirmation'
        ? schemaResolution(call.schemaConfirmation!, outcome)
        : changeResolution((kind === 'blocksConfirmation' ? call.blocksConfirmation : call.canvasConfirmation)!, outcome);
  return { ...resolution, status: outcome.kind === 'confirmed' ? 'confirmed' : 'cancelled', failed: outcome.kind === 'failed' };
}

/** The call with its card's new status. */
export function withStatus(call: ToolCallRecord, kind: ConfirmationKind, status: ConfirmationStatus): ToolCallRecord {
  const record = call[kind];
  return record ? { ...call, [kind]: { ...record, status } } : call;
}
