// Database schemas: new databases, and adding, changing and deleting properties. The database model checks and
// previews every edit (agentSchemaEdit); a change that would empty filled cells, and every deletion, waits for
// the person unless the call may act without asking.
import * as Y from 'yjs';
import { agentSchemaEdit, previewSchemaEdit, type AgentOptionInput, type AgentSchemaEdit } from '../databases/agent-schema';
import { resolveProperty } from '../databases/agent-input';
import { createDatabase } from '../databases/create-database';
import type { DatabaseActions } from '../databases/actions';
import { readSnapshot, type DatabaseSnapshot } from '../databases/snapshot';
import type { ViewType } from '../databases/views';
import { newId } from '../model/new-id';
import { ORIGIN_LOCAL } from '../documents/origins';
import type { AgentToolContext, ToolResult } from './agent-context';
import { bypass, type DoneWithoutAsking } from './acting-without-asking';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { choice, flag, list, object, text, type JsonSchema } from './input-schema';
import { agentActions, withDatabase, type OpenDatabase } from './database-session';
import { aiOrigin, changed, checkPlainNewPage, cutTitle, ENCRYPTED, expandParent, inboxOf, MAX_INSTRUCTION, MAX_TITLE, pathOf, quoted, userIdOf } from './workspace-items';
import { getNode, isInTrash } from '../documents/tree-queries';

export const SCHEMA_WAITS =
  'Awaiting user confirmation in the UI. Do not repeat this change; pause and ask the user to click the confirmation button below so you can continue once they confirm.';

interface NewProperty {
  name: string;
  type: string;
  options?: AgentOptionInput[];
  numberFormat?: string;
  currency?: string;
}

const optionSchema = (): JsonSchema => object({ name: text(), color: text(), group: text() }, ['name']);
const propertyFields = () => ({ options: list(optionSchema()), numberFormat: text(), currency: text() });
const newPropertySchema = (): JsonSchema => object({ name: text(), type: text(), ...propertyFields() }, ['name', 'type']);

/** Adds the properties one by one, each checked against the ones before; gives the option names created. */
function addProperties(actions: DatabaseActions, act: <T>(result: T | undefined | false) => T, read: () => DatabaseSnapshot, properties: readonly NewProperty[]): string[] {
  const created: string[] = [];
  for (const property of properties) {
    const edit: AgentSchemaEdit = { op: 'addProperty', ...property };
    const result = agentSchemaEdit(actions, read(), edit);
    act(result.applied);
    created.push(...result.preview.optionsAdded);
  }
  return created;
}

function schemaConfirmation(db: OpenDatabase, propertyId: string, propertyName: string, edit: AgentSchemaEdit, cleared: number, title: string): ToolResult {
  return {
    ok: true,
    kind: 'schema_confirmation',
    requiresConfirmation: true,
    status: 'awaiting_user_confirmation',
    dbId: db.node.id,
    dbTitle: db.title,
    propertyId,
    propertyName,
    edit,
    cleared,
    title,
    message: SCHEMA_WAITS,
  };
}

interface UpdatePropertyInput {
  databaseId: string;
  property: string;
  name?: string;
  type?: string;
  numberFormat?: string;
  currency?: string;
  addOptions?: AgentOptionInput[];
  updateOptions?: Array<{ name: string; newName?: string; color?: string; group?: string }>;
  removeOptions?: string[];
  confirm?: boolean;
  userInstruction?: string;
}

export function databaseSchemaTools(context: AgentToolContext): AgentTool[] {
  const index = context.indexDoc;

  const createDatabaseTool = defineTool<{ title: string; parentId?: string; inbox?: boolean; view?: ViewType; properties?: NewProperty[] }>({
    name: 'create_database',
    description:
      'Create a database (a table, or a board with view "kanban") with its starter properties plus the given ones, under a folder or page, in the Inbox with inbox true, else at the workspace root.',
    input: object(
      { title: text({ max: MAX_TITLE }), parentId: text(), inbox: flag(), view: choice(['table', 'kanban']), properties: list(newPropertySchema(), { max: 100 }) },
      ['title'],
    ),
    async run(input) {
      const title = cutTitle(input.title);
      if (!title) refuse('title is required');
      const parentId = input.parentId ?? (input.inbox ? inboxOf(context) : null);
      if (parentId !== null) {
        const parent = getNode(index, parentId);
        if (!parent) refuse('Parent not found: ' + parentId);
        if (isInTrash(index, parentId)) refuse('Parent node is in the trash');
        if (parent.kind === 'database') refuse('Cannot create a database inside another database.');
        if (parent.encrypted) refuse(ENCRYPTED);
      }
      checkPlainNewPage(context);
      const viewType = input.view ?? 'table';
      const properties = input.properties ?? [];
      // A bad property must create nothing: the whole database is made on scratch documents first.
      const scratch = { index: new Y.Doc(), db: new Y.Doc() };
      const made = (indexDoc: Y.Doc, dbDoc: Y.Doc, id?: string, origin?: ReturnType<typeof aiOrigin>) => {
        const dbId = createDatabase(
          { indexDoc, dbDoc, parentId: indexDoc === index ? parentId : null, title, viewType, userId: userIdOf(context), id, origin },
          (made) => agentActions(context, indexDoc, dbDoc, made, false).actions.ctx,
        );
        const { actions, act } = agentActions(context, indexDoc, dbDoc, dbId, indexDoc === index);
        const createdOptions = addProperties(actions, act, () => readSnapshot(dbDoc, indexDoc, dbId), properties);
        return { dbId, createdOptions };
      };
      made(scratch.index, scratch.db);
      const dbId = newId();
      const handle = await context.docs.openDatabase(dbId);
      try {
        let createdOptions: string[] = [];
        index.transact(() => {
          handle.doc.transact(() => {
            createdOptions = made(index, handle.doc, dbId, aiOrigin(context)).createdOptions;
          }, ORIGIN_LOCAL);
        }, ORIGIN_LOCAL);
        expandParent(context, parentId);
        const all = readSnapshot(handle.doc, index, dbId).properties;
        return changed(context, {
          ok: true,
          kind: 'database_create',
          dbId,
          dbTitle: title,
          path: pathOf(index, dbId),
          properties: all.map((property) => ({ id: property.id, name: property.name, type: property.type })),
          createdOptions,
          summary: 'Created database ' + quoted(title) + ' with ' + all.length + ' properties',
        });
      } finally {
        handle.release();
      }
    },
  });

  const addProperty = defineTool<{ databaseId: string; name: string; type: string; options?: AgentOptionInput[]; numberFormat?: string; currency?: string; after?: string }>({
    name: 'add_database_property',
    description: 'Add a property to a database, after another property when after names one.',
    input: object({ databaseId: text(), name: text(), type: text(), ...propertyFields(), after: text() }, ['databaseId', 'name', 'type']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, async (db) => {
        const { databaseId: _, after, ...property } = input;
        const snapshot = db.snapshot();
        const anchor = after === undefined ? undefined : resolveProperty(snapshot.properties, after);
        let propertyId = '';
        let createdOptions: string[] = [];
        db.act(
          db.write(() =>
            db.actions.together(() => {
              const result = agentSchemaEdit(db.actions, snapshot, { op: 'addProperty', ...property });
              if (!result.applied) db.act(false);
              else propertyId = result.propertyId!;
              createdOptions = result.preview.optionsAdded;
              if (anchor) db.actions.reorderProperty(propertyId, { after: anchor.id });
            }),
          ),
        );
        const added = db.snapshot().properties.find((candidate) => candidate.id === propertyId)!;
        return changed(context, {
          ok: true,
          kind: 'property_add',
          dbId: db.node.id,
          dbTitle: db.title,
          propertyId,
          propertyName: added.name,
          createdOptions,
          summary: 'Added property ' + added.name + ' (' + added.type + ') to ' + db.title,
        });
      }),
  });

  /** Runs a previewed schema edit now, or answers the confirmation it needs. */
  async function runSchemaEdit(
    db: OpenDatabase,
    edit: AgentSchemaEdit,
    call: { confirm?: boolean; userInstruction?: string },
    alwaysAsk: boolean,
    asking: (name: string) => string,
    done: (name: string, propertyId: string, cleared: number, createdOptions: string[], without: DoneWithoutAsking | null) => ToolResult,
  ): Promise<ToolResult> {
    const snapshot = db.snapshot();
    const target = resolveProperty(snapshot.properties, (edit as { property: string }).property);
    const preview = previewSchemaEdit(snapshot, edit);
    let without: DoneWithoutAsking | null = null;
    if (alwaysAsk || preview.needsConfirmation) {
      without = bypass(context, call);
      if (!without) return schemaConfirmation(db, target.id, target.name, edit, preview.clears, asking(target.name));
    }
    db.act(db.write(() => agentSchemaEdit(db.actions, snapshot, edit, true).applied));
    const name = db.snapshot().properties.find((property) => property.id === target.id)?.name ?? target.name;
    return changed(context, done(name, target.id, preview.clears, preview.optionsAdded, without));
  }

  const updateProperty = defineTool<UpdatePropertyInput>({
    name: 'update_database_property',
    description:
      'Rename, retype or reformat a property, or add, change and remove its options. A change that would empty filled cells waits for the person to confirm.',
    input: object(
      {
        databaseId: text(),
        property: text(),
        name: text(),
        type: text(),
        numberFormat: text(),
        currency: text(),
        addOptions: list(optionSchema()),
        updateOptions: list(object({ name: text(), newName: text(), color: text(), group: text() }, ['name'])),
        removeOptions: list(text()),
        confirm: flag(),
        userInstruction: text({ max: MAX_INSTRUCTION }),
      },
      ['databaseId', 'property'],
    ),
    run: (input) =>
      withDatabase(context, input.databaseId, true, (db) => {
        const { databaseId: _, confirm, userInstruction, updateOptions, ...fields } = input;
        const edit: AgentSchemaEdit = {
          op: 'updateProperty',
          ...fields,
          ...(updateOptions ? { updateOptions: updateOptions.map(({ name, newName, ...rest }) => ({ option: name, ...(newName !== undefined ? { name: newName } : {}), ...rest })) } : {}),
        };
        return runSchemaEdit(
          db,
          edit,
          { confirm, userInstruction },
          false,
          (name) => 'Change property ' + name + ' in ' + db.title,
          (name, propertyId, cleared, createdOptions, without) => ({
            ok: true,
            kind: 'property_update',
            dbId: db.node.id,
            dbTitle: db.title,
            propertyId,
            propertyName: name,
            cleared,
            createdOptions,
            summary: 'Updated property ' + name + ' in ' + db.title,
            ...(without ? { doneWithoutAsking: without } : {}),
          }),
        );
      }),
  });

  const deleteProperty = defineTool<{ databaseId: string; property: string; confirm?: boolean; userInstruction?: string }>({
    name: 'delete_database_property',
    description: 'Delete a property and its values. The person confirms in the chat unless the call may act without asking.',
    input: object({ databaseId: text(), property: text(), confirm: flag(), userInstruction: text({ max: MAX_INSTRUCTION }) }, ['databaseId', 'property']),
    run: (input) =>
      withDatabase(context, input.databaseId, true, (db) =>
        runSchemaEdit(
          db,
          { op: 'deleteProperty', property: input.property },
          input,
          true,
          (name) => 'Delete property ' + name + ' from ' + db.title,
          (name, propertyId, cleared, _, without) => ({
            ok: true,
            kind: 'property_delete',
            dbId: db.node.id,
            dbTitle: db.title,
            propertyId,
            propertyName: name,
            cleared,
            summary: 'Deleted property ' + name + ' from ' + db.title + ' (' + cleared + ' values cleared)',
            doneWithoutAsking: without,
          }),
        ),
      ),
  });

  return [createDatabaseTool, addProperty, updateProperty, deleteProperty];
}
