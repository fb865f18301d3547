// Database rows: querying them as the model reads them, and adding, changing, trashing and staging rows. Cells
// are converted by the database model (options and people by name, dates by our own pattern) before anything is
// written; rows the agent makes carry its origin.
import { AgentInputError } from '../databases/agent-input';
import { formatCell } from '../databases/cells';
import type { PropertyRecord, RowRecord } from '../databases/layout';
import { queryView } from '../databases/query';
import type { QueryContext } from '../databases/query-context';
import { taskProperty } from '../databases/tasks';
import type { ViewRecord } from '../databases/views';
import { getNode, isInTrash } from '../documents/tree-queries';
import type { AgentToolContext, ToolResult } from './agent-context';
import { bypass } from './acting-without-asking';
import { defineTool, refuse, ToolRefusal, type AgentTool } from './agent-tool';
import { choice, flag, list, object, text, whole } from './input-schema';
import { readableCells } from './database-reads';
import { convertCells, withDatabase, type ConvertedCell, type OpenDatabase } from './database-session';
import { trashConfirmation } from './tree-tools';
import { aiOrigin, changed, cutTitle, isoTime, MAX_INSTRUCTION, MAX_REASON, MAX_TITLE, pathOf, quoted, titleOf, todayOf, userIdOf } from './workspace-items';

export const MAX_UPSERT_ROWS = 100;

export const ROW_TRASH_WAITS =
  'Awaiting user confirmation in the UI. Do not call trash_database_row again for this row; pause and ask the user to click the confirmation button below so you can continue once they confirm.';

const STAGES = ['todo', 'in_progress', 'done'] as const;
type Stage = (typeof STAGES)[number];

const cellsSchema = () => object({}, [], { open: true, description: 'Cell values by property name (or id).' });

function queryContext(context: AgentToolContext): QueryContext {
  const members = new Map((context.members ?? []).map((member) => [member.id, member.name]));
  return {
    userId: userIdOf(context),
    locale: 'en',
    timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC',
    now: Date.now(),
    userName: (id) => members.get(id),
  };
}

/** The default order and quick search of the database, read as a view that filters nothing. */
const PLAIN_VIEW: ViewRecord = { id: '', name: '', type: 'table', order: '', columns: {}, cardOrder: {} };

function rowTitle(context: AgentToolContext, properties: readonly PropertyRecord[], row: RowRecord): string {
  const title = properties.find((property) => property.type === 'title');
  const stored = title ? row.cells[title.id] : undefined;
  return typeof stored === 'string' && stored ? stored : titleOf(getNode(context.indexDoc, row.id));
}

function rowKey(properties: readonly PropertyRecord[], row: RowRecord): string | null {
  const unique = properties.find((property) => property.type === 'unique_id');
  return unique && typeof row.number === 'number' ? formatCell(unique, row.number) : null;
}

/** A row of this database that may be changed. */
function editableRow(context: AgentToolContext, db: OpenDatabase, rowId: string): RowRecord {
  const node = getNode(context.indexDoc, rowId);
  if (!node || node.parentId !== db.node.id) refuse('Row not found: ' + rowId);
  if (isInTrash(context.indexDoc, rowId)) refuse('Cannot edit a row in the trash');
  const row = db.snapshot().rows.get(rowId);
  if (!row) refuse('Row not found: ' + rowId);
  return row;
}

const createdOptionNames = (cells: readonly ConvertedCell[]) => cells.flatMap((cell) => cell.newOptions.map((option) => option.name));

/** Writes converted cells onto a row, inside the caller's action. */
function writeCells(db: OpenDatabase, rowId: string, cells: readonly ConvertedCell[]): void {
  for (const cell of cells) db.actions.setAgentCell(rowId, cell.property.id, { value: cell.value, newOptions: cell.newOptions });
}

function pick(cells: Record<string, unknown>, names: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const name of names) if (name in cells) out[name] = cells[name];
  return out;
}

export function databaseRowTools(context: AgentToolContext): { read: AgentTool[]; edit: AgentTool[] } {
  const index = context.indexDoc;

  const queryDatabase = defineTool<{ databaseId: string; search?: string; viewId?: string; limit?: number }>({
    name: 'query_database',
    description: 'Read a database: its properties, views and rows (cells by property name). With viewId the view\'s filter and sorts apply.',
    input: object({ databaseId: text(), search: text({ max: 200 }), viewId: text(), limit: whole(1, 50) }, ['databaseId']),
    run: (input) =>
      withDatabase(context, input.databaseId, false, (db) => {
        const snapshot = db.snapshot();
        const view = input.viewId === undefined ? PLAIN_VIEW : snapshot.views.find((candidate) => candidate.id === input.viewId);
        if (!view) refuse('View not found: ' + input.viewId);
        const ids = queryView(snapshot, view, queryContext(context), { search: input.search }).rows;
        const limit = input.limit ?? 25;
        return {
          id: db.node.id,
          title: db.title,
          path: pathOf(index, db.node.id),
          properties: snapshot.properties.map((property) => ({
            id: property.id,
            name: property.name,
            type: property.type,
            ...(property.options.length > 0
              ? { options: property.options.map((option) => ({ id: option.id, name: option.name, color: option.color, ...(option.group ? { group: option.group } : {}) })) }
              : {}),
          })),
          views: snapshot.views.map((candidate) => ({ id: candidate.id, name: candidate.name, type: candidate.type })),
          totalRows: ids.length,
          offset: 0,
          limit,
          rows: ids.slice(0, limit).map((id) => {
            const row = snapshot.rows.get(id)!;
            return {
              id,
              title: rowTitle(context, snapshot.properties, row),
              icon: row.icon ?? null,
              key: rowKey(snapshot.properties, row),
              cells: readableCells(snapshot.properties, row),
              createdAt: isoTime(row.createdAt),
              updatedAt: isoTime(row.editedAt),
            };
          }),
        };
      }),
  });

  const addRow = defineTool<{ databaseId: string; title?: string; cells?: Record<string, unknown>; createOptions?: boolean; templateId?: string }>({
    name: 'add_database_row',
    description: 'Add a row to a database, with cells by property name. Options that do not exist are created only with createOptions.',
    input: object({ databaseId: text(), title: text({ min: 1, max: MAX_TITLE }), cells: cellsSchema(), createOptions: flag(), templateId: text() }, ['databaseId']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const title = input.title === undefined ? undefined : cutTitle(input.title);
        if (!title && input.templateId === undefined) refuse('Give a title (or a templateId).');
        const snapshot = db.snapshot();
        if (input.templateId !== undefined && !snapshot.templates.some((template) => template.id === input.templateId)) {
          refuse('Row template not found: ' + input.templateId);
        }
        const cells = convertCells(context, snapshot.properties, input.cells, input.createOptions === true);
        let rowId = '';
        db.act(
          db.write(() =>
            db.actions.together(() => {
              const made =
                input.templateId !== undefined
                  ? db.actions.addRowFromTemplate(input.templateId, todayOf(context), { title, origin: aiOrigin(context) })
                  : db.actions.addRow({ title, origin: aiOrigin(context) });
              rowId = made!;
              writeCells(db, rowId, cells);
            }),
          ),
        );
        await db.numbered();
        const after = db.snapshot();
        const row = after.rows.get(rowId)!;
        const shown = rowTitle(context, after.properties, row);
        return changed(context, {
          ok: true,
          kind: 'row_create',
          dbId: db.node.id,
          rowId,
          title: shown,
          before: {},
          after: readableCells(after.properties, row),
          createdOptions: createdOptionNames(cells),
          summary: 'Added row ' + quoted(shown),
        });
      }),
  });

  const updateRow = defineTool<{ databaseId: string; rowId: string; title?: string; cells?: Record<string, unknown>; createOptions?: boolean }>({
    name: 'update_database_row',
    description: 'Change a row\'s title and the given cells; an empty value clears a cell.',
    input: object({ databaseId: text(), rowId: text(), title: text({ min: 1, max: MAX_TITLE }), cells: cellsSchema(), createOptions: flag() }, ['databaseId', 'rowId']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const row = editableRow(context, db, input.rowId);
        const snapshot = db.snapshot();
        const title = input.title === undefined ? undefined : cutTitle(input.title);
        if (input.title !== undefined && !title) refuse('Title is required.');
        const cells = convertCells(context, snapshot.properties, input.cells, input.createOptions === true);
        const titleProperty = snapshot.properties.find((property) => property.type === 'title');
        const beforeTitle = rowTitle(context, snapshot.properties, row);
        const before = readableCells(snapshot.properties, row);
        db.act(
          db.write(() =>
            db.actions.together(() => {
              if (title !== undefined && titleProperty) db.actions.setCell(row.id, titleProperty.id, title);
              writeCells(db, row.id, cells);
            }),
          ),
        );
        const after = db.snapshot();
        const changedRow = after.rows.get(row.id)!;
        const names = cells.map((cell) => cell.property.name);
        const shown = rowTitle(context, after.properties, changedRow);
        return changed(context, {
          ok: true,
          kind: 'row_edit',
          dbId: db.node.id,
          rowId: row.id,
          title: shown,
          beforeTitle,
          before: pick(before, names),
          after: pick(readableCells(after.properties, changedRow), names),
          createdOptions: createdOptionNames(cells),
          summary: 'Updated row ' + quoted(shown),
        });
      }),
  });

  type UpsertRow = { rowId?: string; title?: string; cells?: Record<string, unknown>; templateId?: string };
  const upsertRows = defineTool<{ databaseId: string; rows: UpsertRow[] }>({
    name: 'upsert_database_rows',
    description:
      'Write up to 100 rows at once, all or nothing: a row with rowId is updated, one without is created. Rows are counted from 1 in refusals. No options are created.',
    input: object(
      {
        databaseId: text(),
        rows: list(object({ rowId: text(), title: text({ max: MAX_TITLE }), cells: cellsSchema(), templateId: text() }), {
          min: 1,
          max: MAX_UPSERT_ROWS,
          refusal: 'Send 1-100 rows per call',
        }),
      },
      ['databaseId', 'rows'],
    ),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const snapshot = db.snapshot();
        const seen = new Set<string>();
        const plans = input.rows.map((item, i) => {
          const at = 'Row ' + (i + 1) + ': ';
          try {
            if (item.rowId !== undefined) {
              if (item.templateId !== undefined) refuse('templateId only applies when creating a row');
              if (seen.has(item.rowId)) refuse('Row ' + item.rowId + ' is listed twice');
              seen.add(item.rowId);
              editableRow(context, db, item.rowId);
            } else {
              if (!item.title?.trim() && item.templateId === undefined) refuse('title is required');
              if (item.templateId !== undefined && !snapshot.templates.some((template) => template.id === item.templateId)) {
                refuse('Row template not found: ' + item.templateId);
              }
            }
            return { item, title: item.title === undefined ? undefined : cutTitle(item.title), cells: convertCells(context, snapshot.properties, item.cells, false) };
          } catch (error) {
            if (error instanceof ToolRefusal || error instanceof AgentInputError) refuse(at + error.message);
            throw error;
          }
        });
        const titleProperty = snapshot.properties.find((property) => property.type === 'title');
        const created: string[] = [];
        const updated: string[] = [];
        db.act(
          db.write(() =>
            db.actions.together(() => {
              for (const plan of plans) {
                let rowId = plan.item.rowId;
                if (rowId === undefined) {
                  const origin = aiOrigin(context);
                  rowId =
                    plan.item.templateId !== undefined
                      ? db.actions.addRowFromTemplate(plan.item.templateId, todayOf(context), { title: plan.title, origin })!
                      : db.actions.addRow({ title: plan.title, origin })!;
                  created.push(rowId);
                } else {
                  if (plan.title && titleProperty) db.actions.setCell(rowId, titleProperty.id, plan.title);
                  updated.push(rowId);
                }
                writeCells(db, rowId, plan.cells);
              }
            }),
          ),
        );
        await db.numbered();
        return changed(context, {
          ok: true,
          kind: 'rows_batch',
          dbId: db.node.id,
          created,
          updated,
          summary: 'Wrote ' + plans.length + ' row(s): ' + created.length + ' new, ' + updated.length + ' changed',
        });
      }),
  });

  const trashRow = defineTool<{ databaseId: string; rowId: string; reason?: string; confirm?: boolean; userInstruction?: string }>({
    name: 'trash_database_row',
    description:
      'Move a database row to the Trash. The person confirms in the chat unless confirm is true and userInstruction quotes their own latest message word for word.',
    input: object(
      { databaseId: text(), rowId: text(), reason: text({ max: MAX_REASON }), confirm: flag(), userInstruction: text({ max: MAX_INSTRUCTION }) },
      ['databaseId', 'rowId'],
    ),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const node = getNode(index, input.rowId);
        if (!node || node.kind !== 'page' || node.parentId !== db.node.id) refuse('Not a database row: ' + input.rowId);
        if (node.trashedAt !== undefined) refuse('The row is already in the trash');
        const title = titleOf(node);
        const without = bypass(context, input);
        if (!without) return { ...trashConfirmation(context, node, 'row', input.reason, ROW_TRASH_WAITS), dbId: db.node.id };
        db.act(db.write(() => db.actions.trashRows([node.id])));
        return changed(context, {
          ok: true,
          kind: 'row_trashed',
          dbId: db.node.id,
          rowId: node.id,
          title,
          summary: 'Moved row ' + quoted(title) + ' to Trash',
          doneWithoutAsking: without,
        });
      }),
  });

  const setTaskStage = defineTool<{ rowId: string; stage: Stage }>({
    name: 'set_task_stage',
    description: 'Set a task row to todo, in_progress or done, as clicking its status or checkbox would.',
    input: object({ rowId: text(), stage: choice([...STAGES], { refusal: 'stage must be todo, in_progress or done' }) }, ['rowId', 'stage']),
    async run(input): Promise<ToolResult> {
      const node = getNode(index, input.rowId);
      const database = node?.parentId ? getNode(index, node.parentId) : undefined;
      if (!node || database?.kind !== 'database') refuse('Row not found: ' + input.rowId);
      return withDatabase(context, database.id, true, async (db) => {
        const row = editableRow(context, db, node.id);
        const snapshot = db.snapshot();
        const task = taskProperty(snapshot.properties, snapshot.taskPropId);
        if (!task) refuse('This database has no status or checkbox property');
        let value: unknown;
        if (task.type === 'checkbox') {
          if (input.stage === 'in_progress') refuse('A checkbox task has only todo and done, not in_progress');
          value = input.stage === 'done';
        } else {
          const option = task.options.find((candidate) => (candidate.group ?? 'todo') === input.stage);
          if (!option) refuse('The status property ' + task.name + ' has no option in the ' + input.stage + ' group');
          value = option.id;
        }
        db.act(db.write(() => db.actions.setCell(row.id, task.id, value)));
        const title = rowTitle(context, snapshot.properties, row);
        return changed(context, {
          ok: true,
          kind: 'task_stage',
          dbId: db.node.id,
          rowId: row.id,
          title,
          stage: input.stage,
          summary: 'Set task ' + quoted(title) + ' to ' + input.stage,
        });
      });
    },
  });

  return { read: [queryDatabase], edit: [addRow, upsertRows, updateRow, trashRow, setTaskStage] };
}
