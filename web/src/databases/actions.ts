// One actions object per open database: every action runs through one wrapper that refuses while read-only, takes
// a new action id so both documents' changes undo together, and turns a refusal into a notice and an undefined
// (or false) result.
import type * as Y from 'yjs';
import { newId } from '../model/new-id';
import { DatabaseError } from './errors';
import { importBatch, importSchema, IMPORT_BATCH } from './import-rows';
import type { NumberFormat, PropertyType, RowCover, StatusGroup } from './layout';
import { numberRows, type NumberingPort } from './numbering';
import type { Anchor } from './order-between';
import * as options from './option-ops';
import { properties, transactDb, views, viewMap, type OpContext } from './op-context';
import * as props from './property-ops';
import * as rowOps from './row-ops';
import * as templateOps from './template-ops';
import {
  addTaskDateColumns,
  changePropertyType,
  ensureStatusTaskTracking,
  pinTaskProperty,
  type TypeChangeOptions,
  type TypeChangeResult,
} from './type-change';
import { CombinedUndo } from './undo';
import * as viewOps from './view-ops';
import type { ViewFilter, ViewGroupBy, ViewSort, ViewType } from './views';
import { writeProperty } from './property-ops';
import type { AgentCell } from './agent-cells';

export interface Notice {
  message: string;
  action?: { label: string; run: () => void };
}

export interface DatabaseActionsInput {
  indexDoc: Y.Doc;
  dbDoc: Y.Doc;
  dbId: string;
  /** The undo managers of the database document and the workspace's index document, held together. */
  undo: CombinedUndo;
  userId: string;
  notify: (notice: Notice) => void;
  /** The message shown when the database is read-only; null while it may be changed. */
  readOnly: () => string | null;
  /** Numbering of unique ids on this device, when on. */
  numbering?: NumberingPort;
  now?: () => number;
  locale?: string;
  timeZone?: string;
}

export interface ImportProgress {
  done: number;
  total: number;
}

export class DatabaseActions {
  readonly ctx: OpContext;

  constructor(private readonly input: DatabaseActionsInput) {
    this.ctx = {
      indexDoc: input.indexDoc,
      dbDoc: input.dbDoc,
      dbId: input.dbId,
      userId: input.userId,
      now: input.now ?? Date.now,
      locale: input.locale ?? 'en-US',
      timeZone: input.timeZone ?? 'UTC',
    };
  }

  private running = false;

  /** The wrapper: read-only refused with its notice; a range error or DatabaseError becomes a notice. Actions run
   *  inside another one join it: one action id, one undo step, and a refusal stops the whole. */
  private run<T>(work: () => T): T | undefined {
    if (this.running) return work();
    const readOnly = this.input.readOnly();
    if (readOnly !== null) {
      this.input.notify({ message: readOnly });
      return undefined;
    }
    this.running = true;
    try {
      return this.input.undo.runAction(newId(), work);
    } catch (error) {
      if (error instanceof RangeError) {
        const limit = new Intl.NumberFormat(this.ctx.locale).format(10000);
        this.input.notify({ message: `That is too long (at most ${limit} characters)` });
        return undefined;
      }
      if (error instanceof DatabaseError) {
        this.input.notify({ message: error.message });
        return undefined;
      }
      throw error;
    } finally {
      this.running = false;
    }
  }

  /** Several actions as one: undone in one step; false when refused. */
  together(work: () => void): boolean {
    return this.act(work);
  }

  /** The wrapper for actions without a result: true when done. */
  private act(work: () => void): boolean {
    return (
      this.run(() => {
        work();
        return true;
      }) ?? false
    );
  }

  /** Gives waiting rows their numbers when this device numbers them (a database opened, a Unique ID added). */
  numberWaiting(): void {
    this.number();
  }

  private number(): void {
    const port = this.input.numbering;
    if (!port || !properties(this.ctx).some((property) => property.type === 'unique_id')) return;
    // A row left without its number shows the prefix and "…" and gets it the next time numbering runs.
    numberRows(port, this.ctx.dbDoc, this.ctx.dbId, this.ctx.indexDoc).catch(() => undefined);
  }

  private undoNotice(message: string): void {
    this.input.notify({ message, action: { label: 'Undo', run: () => this.undo() } });
  }

  addRow(input: rowOps.AddRowInput = {}): string | undefined {
    const id = this.run(() => rowOps.addRow(this.ctx, input));
    if (id !== undefined) this.number();
    return id;
  }

  /** A new row from a template on a day (YYYY-MM-DD). */
  addRowFromTemplate(templateId: string, day: string, input: rowOps.AddRowInput = {}): string | undefined {
    const id = this.run(() => {
      const template = templateOps.templates(this.ctx).find((candidate) => candidate.id === templateId);
      if (!template) throw new DatabaseError('Unknown template: ' + templateId);
      const made = templateOps.rowFromTemplate(this.ctx, template, day, input.cells);
      const rowId = rowOps.addRow(this.ctx, {
        ...input,
        title: input.title ?? made.title,
        icon: input.icon ?? made.icon,
        cells: made.cells,
      });
      if (made.cover) rowOps.setRowCover(this.ctx, rowId, made.cover);
      return rowId;
    });
    if (id !== undefined) this.number();
    return id;
  }

  /** A template's title (when it has one), icon, cover and cells put on an existing row, as one step. */
  applyTemplate(rowId: string, templateId: string, day: string): boolean {
    return this.act(() => {
      rowOps.row(this.ctx, rowId);
      const template = templateOps.templates(this.ctx).find((candidate) => candidate.id === templateId);
      if (!template) throw new DatabaseError('Unknown template: ' + templateId);
      const made = templateOps.rowFromTemplate(this.ctx, template, day);
      const titleId = properties(this.ctx).find((property) => property.type === 'title')?.id;
      if (made.title !== undefined && titleId) rowOps.setCell(this.ctx, rowId, titleId, made.title);
      for (const [propId, value] of Object.entries(made.cells)) rowOps.setCell(this.ctx, rowId, propId, value);
      if (made.icon) rowOps.setRowIcon(this.ctx, rowId, made.icon);
      if (made.cover) rowOps.setRowCover(this.ctx, rowId, made.cover);
    });
  }

  setCell(rowId: string, propId: string, value: unknown): boolean {
    return this.run(() => rowOps.setCell(this.ctx, rowId, propId, value)) ?? false;
  }

  trashRows(ids: readonly string[]): boolean {
    const count = this.run(() => rowOps.trashRows(this.ctx, ids));
    if (count === undefined) return false;
    this.undoNotice(count === 1 ? 'Row deleted' : `${count} rows deleted`);
    return true;
  }

  setRowIcon(id: string, icon: string | null): boolean {
    return this.act(() => rowOps.setRowIcon(this.ctx, id, icon));
  }

  setRowCover(id: string, cover: RowCover | null): boolean {
    const done = this.act(() => rowOps.setRowCover(this.ctx, id, cover));
    if (done && cover === null) this.undoNotice('Cover removed');
    return done;
  }

  duplicateRows(ids: readonly string[]): string[] | undefined {
    const made = this.run(() => rowOps.duplicateRows(this.ctx, ids));
    if (made) this.number();
    return made;
  }

  moveRow(id: string, anchor: Anchor): boolean {
    return this.act(() => rowOps.moveRow(this.ctx, id, anchor));
  }

  addProperty(input: props.AddPropertyInput): string | undefined {
    const added = this.run(() => {
      const id = transactDb(this.ctx, () => writeProperty(this.ctx, input));
      if (input.type === 'status') this.trackTasks(id, input.column?.viewId);
      return id;
    });
    if (added !== undefined && input.type === 'unique_id') this.number();
    return added;
  }

  insertProperty(input: {
    name: string;
    type: PropertyType;
    viewId: string;
    afterPropId?: string;
    first?: boolean;
  }): string | undefined {
    const added = this.run(() => {
      viewMap(this.ctx, input.viewId);
      const id = transactDb(this.ctx, () =>
        writeProperty(this.ctx, {
          name: input.name,
          type: input.type,
          column: { viewId: input.viewId, afterPropId: input.afterPropId, first: input.first },
        }),
      );
      if (input.type === 'status') this.trackTasks(id, input.viewId);
      return id;
    });
    if (added !== undefined && input.type === 'unique_id') this.number();
    return added;
  }

  private trackTasks(propId: string, viewId?: string): void {
    const kept = ensureStatusTaskTracking(this.ctx, propId, viewId).keptCheckbox;
    if (kept !== undefined) this.keptCheckboxNotice(kept);
  }

  private keptCheckboxNotice(name: string): void {
    this.input.notify({ message: `Dates still follow ${name}. Change it in Daily tasks → Sources` });
  }

  /** The property the database's tasks follow: a status or a checkbox. */
  setTaskProperty(propId: string): boolean {
    return this.act(() => pinTaskProperty(this.ctx, propId));
  }

  /** Started on and Completed on, where missing, after the task property; shown in the given table view. */
  addTaskDateColumns(viewId?: string): boolean {
    return this.act(() => void addTaskDateColumns(this.ctx, viewId));
  }

  renameProperty(id: string, name: string): boolean {
    return this.act(() => props.renameProperty(this.ctx, id, name));
  }

  changePropertyType(
    id: string,
    type: PropertyType,
    change: Partial<TypeChangeOptions> = {},
  ): TypeChangeResult | undefined {
    return this.run(() =>
      changePropertyType(this.ctx, id, type, {
        locale: this.ctx.locale,
        timeZone: this.ctx.timeZone,
        keptCheckbox: (name) => this.keptCheckboxNotice(name),
        ...change,
      }),
    );
  }

  setNumberFormat(id: string, format: NumberFormat, currency?: string): boolean {
    return this.act(() => props.setNumberFormat(this.ctx, id, format, currency));
  }

  setPropertyPrefix(id: string, prefix: string): boolean {
    return this.act(() => props.setPropertyPrefix(this.ctx, id, prefix));
  }

  reorderProperty(id: string, anchor: Anchor): boolean {
    return this.act(() => props.reorderProperty(this.ctx, id, anchor));
  }

  deleteProperty(id: string): boolean {
    return this.act(() => props.deleteProperty(this.ctx, id));
  }

  duplicateProperty(id: string, viewId?: string): string | undefined {
    return this.run(() => props.duplicateProperty(this.ctx, id, viewId));
  }

  addOption(propId: string, option: options.NewOption): string | undefined {
    return this.run(() => options.addOption(this.ctx, propId, option));
  }

  renameOption(propId: string, optionId: string, name: string): boolean {
    return this.act(() => options.renameOption(this.ctx, propId, optionId, name));
  }

  recolorOption(propId: string, optionId: string, color: string): boolean {
    return this.act(() => options.recolorOption(this.ctx, propId, optionId, color));
  }

  setOptionGroup(propId: string, optionId: string, group: StatusGroup): boolean {
    return this.act(() => options.setOptionGroup(this.ctx, propId, optionId, group));
  }

  reorderOption(propId: string, optionId: string, anchor: Anchor): boolean {
    return this.act(() => options.reorderOption(this.ctx, propId, optionId, anchor));
  }

  deleteOption(propId: string, optionId: string): boolean {
    return this.act(() => options.deleteOption(this.ctx, propId, optionId));
  }

  /** Adds an option and sets it in the row (appended to a multi-select list). */
  createOptionFor(rowId: string, propId: string, name: string, multiple: boolean): string | undefined {
    return this.run(() => {
      const current = rowOps.row(this.ctx, rowId);
      const optionId = options.addOption(this.ctx, propId, { name });
      const list = current.cells[propId];
      const value = multiple ? [...(Array.isArray(list) ? list : []), optionId] : optionId;
      rowOps.setCell(this.ctx, rowId, propId, value);
      return optionId;
    });
  }

  /** A cell from the assistant, with the options it needs created in the same action. */
  setAgentCell(rowId: string, propId: string, cell: AgentCell): boolean {
    return this.act(() => {
      rowOps.row(this.ctx, rowId);
      if (cell.newOptions.length > 0) {
        const found = options.optionProperty(this.ctx, propId);
        transactDb(this.ctx, () => {
          cell.newOptions.forEach((made, i) =>
            options.writeOption(this.ctx, found, { name: made.name }, found.options.length + i, made.id),
          );
        });
      }
      rowOps.setCell(this.ctx, rowId, propId, cell.value);
    });
  }

  addView(input: viewOps.AddViewInput): string | undefined {
    return this.run(() => {
      if (input.type === 'kanban' && !input.groupBy) this.ensureGroupable();
      return transactDb(this.ctx, () => viewOps.writeView(this.ctx, input));
    });
  }

  /** A board needs a groupable property: else a "Status" is made (with the task-tracking step). */
  private ensureGroupable(): void {
    if (viewOps.boardGroupProperty(properties(this.ctx))) return;
    const id = transactDb(this.ctx, () => writeProperty(this.ctx, { name: 'Status', type: 'status' }));
    this.trackTasks(id);
  }

  renameView(id: string, name: string): boolean {
    return this.act(() => viewOps.renameView(this.ctx, id, name));
  }

  duplicateView(id: string): string | undefined {
    return this.run(() => viewOps.duplicateView(this.ctx, id));
  }

  deleteView(id: string): boolean {
    return this.act(() => viewOps.deleteView(this.ctx, id));
  }

  setViewType(id: string, type: ViewType): boolean {
    return this.act(() => {
      const map = viewMap(this.ctx, id);
      const view = views(this.ctx).find((candidate) => candidate.id === id)!;
      if (type === 'kanban' && !view.groupBy) this.ensureGroupable();
      transactDb(this.ctx, () => {
        viewOps.setViewTypeStored(map, type);
        const group = type === 'kanban' && !view.groupBy ? viewOps.boardGroupProperty(properties(this.ctx)) : undefined;
        if (group) map.set('groupBy', { propId: group.id });
      });
    });
  }

  createGroupProperty(viewId: string): string | undefined {
    return this.run(() => {
      const map = viewMap(this.ctx, viewId);
      const id = transactDb(this.ctx, () => writeProperty(this.ctx, { name: 'Status', type: 'status' }));
      this.trackTasks(id, viewId);
      transactDb(this.ctx, () => map.set('groupBy', { propId: id }));
      return id;
    });
  }

  moveCard(input: rowOps.MoveCardInput): boolean {
    return this.act(() => rowOps.moveCard(this.ctx, input));
  }

  setFilter(viewId: string, filter: ViewFilter | null): boolean {
    return this.act(() => viewOps.setFilter(this.ctx, viewId, filter));
  }

  setSorts(viewId: string, sorts: ViewSort[]): boolean {
    return this.act(() => viewOps.setSorts(this.ctx, viewId, sorts));
  }

  setGroupBy(viewId: string, groupBy: ViewGroupBy | null): boolean {
    return this.act(() => viewOps.setGroupBy(this.ctx, viewId, groupBy));
  }

  setWrap(viewId: string, wrap: boolean): boolean {
    return this.act(() => viewOps.setWrap(this.ctx, viewId, wrap));
  }

  setColumn(viewId: string, propId: string, change: { visible?: boolean; width?: number }): boolean {
    return this.act(() => viewOps.setColumn(this.ctx, viewId, propId, change));
  }

  reorderColumn(viewId: string, propId: string, anchor: Anchor): boolean {
    return this.act(() => viewOps.reorderColumn(this.ctx, viewId, propId, anchor));
  }

  undo(): boolean {
    if (this.input.readOnly() !== null) return false;
    return this.input.undo.undo();
  }

  redo(): boolean {
    if (this.input.readOnly() !== null) return false;
    return this.input.undo.redo();
  }

  purgeRows(ids: readonly string[]): boolean {
    return this.act(() => rowOps.purgeRows(this.ctx, ids));
  }

  /** Checks read-only itself like every action; the count of values replaced. */
  reassignUser(from: string, to: string): number | undefined {
    return this.run(() => rowOps.reassignUser(this.ctx, from, to));
  }

  /** Rows from a table of text, in batches of 200 (one action each), yielding between batches. */
  async importRows(
    table: readonly string[][],
    progress?: (state: ImportProgress) => void,
  ): Promise<number | undefined> {
    const header = table[0] ?? [];
    const body = table.slice(1);
    const columns = this.run(() => importSchema(this.ctx, header));
    if (columns === undefined) return undefined;
    let last: string | null = null;
    let done = 0;
    for (let start = 0; start < body.length; start += IMPORT_BATCH) {
      const batch = body.slice(start, start + IMPORT_BATCH);
      const lastOrder: string | null = last;
      const result: string | null | undefined = this.run((): string | null =>
        importBatch(this.ctx, columns, batch, lastOrder),
      );
      if (result === undefined) return done;
      last = result;
      done += batch.length;
      progress?.({ done, total: body.length });
      await new Promise<void>((resolve) => setTimeout(resolve, 0));
    }
    this.number();
    return done;
  }

  // Template operations check read-only through the same wrapper. Templates are outside undo.
  addTemplate(input: templateOps.TemplateInput): string | undefined {
    return this.run(() => templateOps.addTemplate(this.ctx, input));
  }

  /** A template made from a row's title, icon, cover and cells. */
  templateFromRow(rowId: string): string | undefined {
    return this.run(() => templateOps.templateFromRow(this.ctx, rowId));
  }

  updateTemplate(id: string, input: templateOps.TemplateInput): boolean {
    return this.act(() => templateOps.updateTemplate(this.ctx, id, input));
  }

  setTemplateCell(id: string, propId: string, value: unknown): boolean {
    return this.act(() => templateOps.setTemplateCell(this.ctx, id, propId, value));
  }

  setDefaultTemplate(id: string | null): boolean {
    return this.act(() => templateOps.setDefaultTemplate(this.ctx, id));
  }

  duplicateTemplate(id: string): string | undefined {
    return this.run(() => templateOps.duplicateTemplate(this.ctx, id));
  }

  deleteTemplate(id: string): boolean {
    return this.act(() => templateOps.deleteTemplate(this.ctx, id));
  }
}
