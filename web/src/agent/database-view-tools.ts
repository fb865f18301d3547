// Database views by property names: adding, changing and deleting them. The database model resolves the names and
// checks the settings (agentViewPatch); a deleted view's settings stay in the document's history, so undo brings
// it back and no confirmation is asked.
import { agentViewPatch, describeView, type AgentViewPatch } from '../databases/agent-view';
import { boardGroupProperty } from '../databases/view-ops';
import type { ViewType } from '../databases/views';
import type { AgentToolContext } from './agent-context';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { anything, choice, list, object, text } from './input-schema';
import { withDatabase, type OpenDatabase } from './database-session';
import { changed, quoted } from './workspace-items';

const NEEDS_GROUP =
  'A board (kanban view) needs a property to group by: a select, status, checkbox or person property. Add one first.';
const VIEW_NAME = 'A view name is 1-100 characters';

interface ViewSettings {
  filter?: unknown;
  sorts?: unknown;
  groupBy?: unknown;
  columns?: unknown;
}

const SETTINGS = ['filter', 'sorts', 'groupBy', 'columns'] as const;

const settingsSchema = () => ({
  filter: anything({ description: 'A condition {property, operator, value?}, or {op "and" or "or", conditions}; null clears.' }),
  sorts: anything({ description: 'A list of {property, dir "asc" or "desc"}; [] or null clears.' }),
  groupBy: anything({ description: '{property, hideEmpty?}; null clears.' }),
  columns: list(anything(), { max: 100, description: 'A list of {property, visible?, width?}, applied in the given order.' }),
});

function viewName(name: string): string {
  const trimmed = name.trim();
  if (trimmed.length < 1 || trimmed.length > 100) refuse(VIEW_NAME);
  return trimmed;
}

/** Only the settings the call names, so that a left-out part stays as it is. */
function checkedSettings(db: OpenDatabase, input: ViewSettings): AgentViewPatch {
  const given: Record<string, unknown> = {};
  for (const key of SETTINGS) if (input[key] !== undefined) given[key] = input[key];
  return agentViewPatch(db.snapshot().properties, given);
}

/** Writes the settings inside the caller's action. */
function applySettings(db: OpenDatabase, viewId: string, patch: AgentViewPatch): void {
  if (patch.filter !== undefined) db.actions.setFilter(viewId, patch.filter);
  if (patch.sorts !== undefined) db.actions.setSorts(viewId, patch.sorts ?? []);
  if (patch.groupBy !== undefined) db.actions.setGroupBy(viewId, patch.groupBy);
  let previous: string | undefined;
  for (const column of patch.columns ?? []) {
    const change: { visible?: boolean; width?: number } = {};
    if (column.visible !== undefined) change.visible = column.visible;
    if (column.width !== undefined) change.width = column.width;
    if (Object.keys(change).length > 0) db.actions.setColumn(viewId, column.propId, change);
    if (previous !== undefined) db.actions.reorderColumn(viewId, column.propId, { after: previous });
    previous = column.propId;
  }
}

function checkBoard(db: OpenDatabase, type: ViewType | undefined, patch: AgentViewPatch, grouped: boolean): void {
  if (type === 'kanban' && !grouped && !patch.groupBy && !boardGroupProperty(db.snapshot().properties)) refuse(NEEDS_GROUP);
}

function describe(db: OpenDatabase, viewId: string) {
  const snapshot = db.snapshot();
  const view = snapshot.views.find((candidate) => candidate.id === viewId)!;
  return describeView(snapshot.properties, view);
}

export function databaseViewTools(context: AgentToolContext): AgentTool[] {
  const addView = defineTool<{ databaseId: string; name: string; type?: ViewType } & ViewSettings>({
    name: 'add_view',
    description: 'Add a table or board view to a database; properties are named, not identified.',
    input: object({ databaseId: text(), name: text({ min: 1, max: 100, refusal: VIEW_NAME }), type: choice(['table', 'kanban']), ...settingsSchema() }, ['databaseId', 'name']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const name = viewName(input.name);
        const type = input.type ?? 'table';
        const patch = checkedSettings(db, input);
        checkBoard(db, type, patch, false);
        let viewId = '';
        db.act(
          db.write(() =>
            db.actions.together(() => {
              viewId = db.act(db.actions.addView({ name, type, ...(patch.groupBy ? { groupBy: patch.groupBy } : {}) }));
              applySettings(db, viewId, patch);
            }),
          ),
        );
        return changed(context, { ok: true, kind: 'view_change', change: 'add', dbId: db.node.id, viewId, viewName: name, view: describe(db, viewId), summary: 'Added view ' + quoted(name) });
      }),
  });

  const updateView = defineTool<{ databaseId: string; viewId: string; name?: string; type?: ViewType } & ViewSettings>({
    name: 'update_view',
    description: 'Change a view: each part given replaces that part (filter null, sorts [] and groupBy null clear them).',
    input: object({ databaseId: text(), viewId: text(), name: text({ min: 1, max: 100, refusal: VIEW_NAME }), type: choice(['table', 'kanban']), ...settingsSchema() }, ['databaseId', 'viewId']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const view = db.snapshot().views.find((candidate) => candidate.id === input.viewId);
        if (!view) refuse('View not found: ' + input.viewId);
        const asked = input.name !== undefined || input.type !== undefined || SETTINGS.some((key) => key in input);
        if (!asked) refuse('Provide at least one field to update');
        const name = input.name === undefined ? undefined : viewName(input.name);
        const patch = checkedSettings(db, input);
        if (input.type !== view.type) checkBoard(db, input.type, patch, view.groupBy !== undefined && patch.groupBy !== null);
        db.act(
          db.write(() =>
            db.actions.together(() => {
              if (name !== undefined && name !== view.name) db.actions.renameView(view.id, name);
              if (input.type !== undefined && input.type !== view.type) db.actions.setViewType(view.id, input.type);
              applySettings(db, view.id, patch);
            }),
          ),
        );
        const shownName = name ?? view.name;
        return changed(context, {
          ok: true,
          kind: 'view_change',
          change: 'update',
          dbId: db.node.id,
          viewId: view.id,
          viewName: shownName,
          view: describe(db, view.id),
          summary: 'Updated view ' + quoted(shownName),
        });
      }),
  });

  const deleteView = defineTool<{ databaseId: string; viewId: string }>({
    name: 'delete_view',
    description: 'Delete a view of a database (undo brings it back). The last view cannot be deleted.',
    input: object({ databaseId: text(), viewId: text() }, ['databaseId', 'viewId']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const view = db.snapshot().views.find((candidate) => candidate.id === input.viewId);
        if (!view) refuse('View not found: ' + input.viewId);
        db.act(db.write(() => db.actions.deleteView(view.id)));
        return changed(context, { ok: true, kind: 'view_change', change: 'delete', dbId: db.node.id, viewId: view.id, viewName: view.name, summary: 'Deleted view ' + quoted(view.name) });
      }),
  });

  return [addView, updateView, deleteView];
}
