// A database opened for one tool call: its document, a snapshot, and the database actions whose refusals come back
// as the tool's refusal. The agent's changes carry the origin "local", so the undo managers of the open screens
// take them; the call holds no undo history of its own.
import type * as Y from 'yjs';
import { DatabaseActions } from '../databases/actions';
import { agentCellValue } from '../databases/agent-cells';
import { resolveProperty } from '../databases/agent-input';
import type { PropertyRecord } from '../databases/layout';
import { readSnapshot, type DatabaseSnapshot } from '../databases/snapshot';
import { CombinedUndo } from '../databases/undo';
import { ORIGIN_LOCAL } from '../documents/origins';
import { localNumbering, numberRows } from '../databases/numbering';
import { formatDocName } from '../model/doc-name';
import { getNode, isInTrash } from '../documents/tree-queries';
import type { NodeRecord } from '../model/node-record';
import type { AgentToolContext } from './agent-context';
import { refuse } from './agent-tool';
import { ENCRYPTED, titleOf, userIdOf } from './workspace-items';

export interface OpenDatabase {
  node: NodeRecord;
  title: string;
  doc: Y.Doc;
  actions: DatabaseActions;
  snapshot(): DatabaseSnapshot;
  /** Runs an action; a refusal of the database model becomes the tool's refusal. */
  act<T>(result: T | undefined | false): T;
  /** Runs a change as one "local" transaction of each document, the index's around the database's: it lands,
   *  syncs and is undone as one. */
  write<T>(work: () => T): T;
  /** Waits for new rows' numbers when this device numbers them, so the answer can name the rows' keys. */
  numbered(): Promise<void>;
}

/** The database when it may be read (`edit` false) or changed. */
export function databaseNode(context: AgentToolContext, id: string, edit: boolean): NodeRecord {
  const node = getNode(context.indexDoc, id);
  if (!node || node.kind !== 'database') refuse('Database not found: ' + id);
  if (isInTrash(context.indexDoc, id)) refuse(edit ? 'Cannot change a trashed database' : 'Database not found: ' + id);
  if (node.encrypted) refuse(ENCRYPTED);
  return node;
}

/**
 * Actions over a database's documents whose refusals are kept, to be handed back as the tool's refusal. Rows are
 * numbered here when the workspace is on no server, as the database screens number them.
 */
export function agentActions(context: AgentToolContext, indexDoc: Y.Doc, dbDoc: Y.Doc, dbId: string, numbered = true) {
  const refusals: string[] = [];
  const numbering =
    numbered && context.localNumbering ? localNumbering(context.docs, formatDocName({ kind: 'db', workspaceId: context.workspaceId, id: dbId })) : undefined;
  const actions = new DatabaseActions({
    indexDoc,
    dbDoc,
    dbId,
    undo: new CombinedUndo([]),
    userId: userIdOf(context),
    notify: (notice) => refusals.push(notice.message),
    readOnly: () => null,
    timeZone: context.timeZone,
    numbering,
  });
  const act = <T>(result: T | undefined | false): T => {
    if (result === undefined || result === false) refuse(refusals.at(-1) ?? 'Nothing was changed');
    return result as T;
  };
  const numberedRows = async () => {
    if (numbering) await numberRows(numbering, dbDoc, dbId, indexDoc);
  };
  return { actions, act, numbered: numberedRows };
}

export async function withDatabase<T>(context: AgentToolContext, id: string, edit: boolean, use: (db: OpenDatabase) => T | Promise<T>): Promise<T> {
  const node = databaseNode(context, id, edit);
  const handle = await context.docs.openDatabase(id);
  const { actions, act, numbered } = agentActions(context, context.indexDoc, handle.doc, id);
  const db: OpenDatabase = {
    node,
    title: titleOf(node),
    doc: handle.doc,
    actions,
    snapshot: () => readSnapshot(handle.doc, context.indexDoc, id),
    act,
    write: (work) => {
      let result!: ReturnType<typeof work>;
      context.indexDoc.transact(() => handle.doc.transact(() => (result = work()), ORIGIN_LOCAL), ORIGIN_LOCAL);
      return result;
    },
    numbered,
  };
  try {
    return await use(db);
  } finally {
    handle.release();
  }
}

export interface ConvertedCell {
  property: PropertyRecord;
  value: unknown;
  newOptions: Array<{ id: string; name: string }>;
}

/** Cells by property name or id, converted by the database model before anything is written. */
export function convertCells(
  context: AgentToolContext,
  properties: readonly PropertyRecord[],
  cells: Record<string, unknown> | undefined,
  createOptions: boolean,
): ConvertedCell[] {
  const converted: ConvertedCell[] = [];
  for (const [reference, input] of Object.entries(cells ?? {})) {
    const property = resolveProperty(properties, reference, 'INVALID_CELL');
    const cell = agentCellValue(property, input, { members: context.members, createMissingOptions: createOptions, timeZone: context.timeZone });
    converted.push({ property, value: cell.value, newOptions: cell.newOptions });
  }
  return converted;
}
