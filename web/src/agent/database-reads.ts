// Databases as the model reads them: cells keyed by property name with option names in place of ids, and the list
// of the workspace's databases.
import { formatCell, normalizeCell } from '../databases/cells';
import type { PropertyRecord, RowRecord } from '../databases/layout';
import { readRow, readSnapshot, readSnapshotProperties } from '../databases/snapshot';
import { listNodes, isInTrash } from '../documents/tree-queries';
import type { AgentToolContext } from './agent-context';
import { defineTool, type AgentTool } from './agent-tool';
import { object } from './input-schema';
import { isoTime, pathOf, titleOf } from './workspace-items';

const optionName = (property: PropertyRecord, id: unknown) => property.options.find((option) => option.id === id)?.name ?? id;

/** One row's cells by property name; the title is left out, empty values too, a checkbox is always there. */
export function readableCells(properties: readonly PropertyRecord[], row: RowRecord): Record<string, unknown> {
  // Start and completion times follow their task property.
  const taskOf = (property: PropertyRecord) => properties.find((candidate) => candidate.id === property.task);
  const cells: Record<string, unknown> = {};
  for (const property of properties) {
    if (property.type === 'title') continue;
    const stored = row.cells[property.id];
    if (property.type === 'checkbox') {
      cells[property.name] = stored === true;
    } else if (property.type === 'unique_id') {
      cells[property.name] = typeof row.number === 'number' ? formatCell(property, row.number) : null;
    } else if (property.type === 'select' || property.type === 'status') {
      if (typeof stored === 'string' && stored) cells[property.name] = optionName(property, stored);
    } else if (property.type === 'multi_select') {
      if (Array.isArray(stored) && stored.length > 0) cells[property.name] = stored.map((id) => optionName(property, id));
    } else {
      const value = normalizeCell(property, stored, row, taskOf(property));
      if (value !== null && value !== undefined) cells[property.name] = value;
    }
  }
  return cells;
}

export async function readableRowCells(context: AgentToolContext, dbId: string, rowId: string): Promise<Record<string, unknown> | undefined> {
  const handle = await context.docs.openDatabase(dbId);
  try {
    const properties = readSnapshotProperties(handle.doc);
    const row = readRow(handle.doc, properties, rowId, context.indexDoc, dbId);
    return row ? readableCells(properties, row) : undefined;
  } finally {
    handle.release();
  }
}

export function databaseReadTools(context: AgentToolContext): AgentTool[] {
  const index = context.indexDoc;
  const listDatabases = defineTool<Record<string, never>>({
    name: 'list_databases',
    description: 'List every database of the workspace that is not in the Trash.',
    input: object({}),
    async run() {
      const databases = [];
      for (const node of listNodes(index)) {
        if (node.kind !== 'database' || isInTrash(index, node.id)) continue;
        const entry: Record<string, unknown> = { id: node.id, title: titleOf(node), path: pathOf(index, node.id) };
        if (!node.encrypted) {
          const handle = await context.docs.openDatabase(node.id);
          try {
            const snapshot = readSnapshot(handle.doc, index, node.id);
            entry.propertyCount = snapshot.properties.length;
            entry.rowCount = snapshot.rows.size;
          } finally {
            handle.release();
          }
        }
        entry.updatedAt = isoTime(node.updatedAt);
        databases.push(entry);
      }
      return { databases };
    },
  });
  return [listDatabases];
}
