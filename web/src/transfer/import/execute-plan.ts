// Carrying out a reviewed import plan: the tree first, then the files, then each page's content, in batches with a
// pause between them. Whatever is stopped (a cancel, a failing store, a closed tab) leaves no stored document
// without a node: the index is stored after each structure batch before any document of its nodes.
import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { initDatabase } from '../../databases/init';
import { MAX_TEXT, propertiesMap, rowsMap, type PropertyRecord } from '../../databases/layout';
import { childMap, properties, transactDb, type OpContext } from '../../databases/op-context';
import { writeOption } from '../../databases/option-ops';
import { removeProperty, writeProperty } from '../../databases/property-ops';
import { keysBetween } from '../../documents/order-keys';
import { ORIGIN_LOCAL } from '../../documents/origins';
import { createNode } from '../../documents/tree-changes';
import { nodesMap } from '../../model/node-record';
import { getNode } from '../../documents/tree-queries';
import { htmlToBlocks, markdownToBlocks, type ImportOptions } from '../../editor/convert';
import { pageFragment, writeFragment } from '../../editor/schema';
import { sniffMime } from '../../files/sniff-mime';
import { indexDocName, kindPrefix, pageDocName } from '../../model/doc-name';
import { journalId, journalTitle } from '../../model/journal-date';
import { newId } from '../../model/new-id';
import type { BlobRef } from '../../model/blob-ref';
import { LOCAL_BLOB } from './page-meta';
import { writePlannedCanvas } from './write-canvas';
import { createdIndex, indexDatabase, indexFile, indexPage, pageResolvers, type CreatedIndex } from './resolve';
import { MAX_IMPORT_FILE_BYTES, type ImportPlan, type ImportWarning, type PlanDatabase, type PlanCanvas, type PlanNode, type PlanPage, type PlanRow } from './plan';

export interface ImportStore {
  appendUpdates(name: string, updates: Uint8Array[]): Promise<void>;
  putBlob(file: Blob): Promise<BlobRef>;
}

export type ImportDestination =
  | { kind: 'new-workspace'; workspaceName?: string; workspaceId?: string }
  | { kind: 'folder'; workspaceId: string; indexDoc: Y.Doc; folderName?: string; parentId?: string | null };

export type ImportPhase = 'structure' | 'blobs' | 'pages';

export interface ExecuteOptions {
  userId: string;
  locale?: string;
  signal?: AbortSignal;
  onProgress?(progress: { phase: ImportPhase; done: number; total: number }): void;
  batchSize?: number;
  /** Writes the open index's edits through its document manager, for a folder import. */
  flushIndex?(): Promise<unknown>;
  /** Lets other work run between batches; a macrotask by default. */
  pause?(): Promise<void>;
}

export interface ImportResult {
  workspaceId: string;
  rootFolderId: string | null;
  folders: number;
  pages: number;
  canvases: number;
  databases: number;
  rows: number;
  files: number;
  warnings: ImportWarning[];
  cancelled: boolean;
  favoriteIds?: string[];
}

export function emptyImportResult(workspaceId: string, warnings: ImportWarning[] = []): ImportResult {
  return { workspaceId, rootFolderId: null, folders: 0, pages: 0, canvases: 0, databases: 0, rows: 0, files: 0, warnings, cancelled: false };
}

const AFFINE_JOURNAL = 'AFFiNE journal';
/** How many bytes of files may wait for the store at once. */
const HELD_BYTES = 67108864;
const macrotask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function batches<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

class Cancelled extends Error {}

class Execution {
  readonly index: Y.Doc;
  readonly workspaceId: string;
  rootFolderId: string | null = null;
  private stored: Uint8Array | null = null;
  readonly created = new Map<string, string>();
  readonly lookup: CreatedIndex = createdIndex();
  readonly result: ImportResult;
  private journalFolder: string | null = null;
  private readonly pending: { id: string; icon?: string; cover?: string }[] = [];
  private readonly bodies: { id: string; format: 'markdown' | 'html' | 'json'; content: string; sourcePath: string; canvas?: PlanCanvas }[] = [];
  private readonly size: number;

  constructor(
    private readonly store: ImportStore,
    private readonly plan: ImportPlan,
    private readonly destination: ImportDestination,
    private readonly options: ExecuteOptions,
  ) {
    this.size = Math.max(1, options.batchSize ?? 25);
    if (destination.kind === 'folder') {
      this.index = destination.indexDoc;
      this.workspaceId = destination.workspaceId;
      this.stored = Y.encodeStateVector(this.index);
    } else {
      this.index = new Y.Doc();
      this.workspaceId = destination.workspaceId ?? newId();
    }
    this.result = emptyImportResult(this.workspaceId, [...plan.warnings]);
  }

  check(): void {
    if (this.options.signal?.aborted) throw new Cancelled();
  }

  warn(warning: ImportWarning): void {
    this.result.warnings.push(warning);
  }

  async pause(): Promise<void> {
    await (this.options.pause ?? macrotask)();
    this.check();
  }

  /** Stores what the index gained since it was last stored; for an open index its manager is flushed too. */
  async storeIndex(): Promise<void> {
    const update = this.stored ? Y.encodeStateAsUpdate(this.index, this.stored) : Y.encodeStateAsUpdate(this.index);
    this.stored = Y.encodeStateVector(this.index);
    await this.store.appendUpdates(indexDocName(this.workspaceId), [update]);
    if (this.destination.kind === 'folder') await this.options.flushIndex?.();
  }

  transact(change: () => void): void {
    this.index.transact(change, ORIGIN_LOCAL);
  }

  root(): void {
    const { destination, plan, options } = this;
    if (destination.kind === 'new-workspace') {
      const name = destination.workspaceName?.trim() || plan.rootName || 'Imported workspace';
      this.index.transact(() => this.index.getMap('settings').set('name', name), ORIGIN_LOCAL);
      return;
    }
    const node = createNode(this.index, {
      kind: 'folder',
      title: destination.folderName?.trim() || plan.rootName || 'Imported notes',
      parentId: destination.parentId ?? null,
      userId: options.userId,
    });
    this.rootFolderId = node.id;
    this.result.rootFolderId = node.id;
  }

  parentOf(node: PlanNode): string | null {
    const parent = node.parentKey ? this.created.get(node.parentKey) : undefined;
    if (!parent) return this.rootFolderId;
    // Only pages go under a database (as its rows); anything else goes beside it.
    if (node.kind !== 'page' && getNode(this.index, parent)?.kind === 'database') return getNode(this.index, parent)?.parentId ?? this.rootFolderId;
    return parent;
  }

  private journalParent(): string | null {
    if (this.journalFolder) return this.journalFolder;
    const folder = createNode(this.index, { kind: 'folder', title: AFFINE_JOURNAL, parentId: this.rootFolderId, userId: this.options.userId });
    this.journalFolder = folder.id;
    this.result.folders += 1;
    return folder.id;
  }

  createPage(node: PlanPage): string {
    const { userId, locale } = this.options;
    const day = node.journalDay ?? node.journalDate;
    const base = {
      kind: 'page' as const,
      mode: node.mode,
      createdAt: node.createdAt,
      updatedAt: node.updatedAt ?? node.createdAt,
      icon: node.icon && !node.icon.startsWith(LOCAL_BLOB) ? node.icon : undefined,
      cover: node.coverUrl ? { kind: 'url' as const, value: node.coverUrl, positionY: 50 } : undefined,
      userId,
    };
    if (day && !getNode(this.index, journalId(day))) {
      return createNode(this.index, { ...base, id: journalId(day), title: journalTitle(day, locale), parentId: null, journalDate: day }).id;
    }
    if (day) {
      const affine = this.plan.source === 'affine';
      this.warn({
        path: node.sourcePath,
        code: 'journal-taken',
        message: affine
          ? `A journal page for ${day} already exists; the imported one is in "${AFFINE_JOURNAL}".`
          : `A journal page for ${day} already exists; the imported one is a regular page.`,
      });
      if (affine) return createNode(this.index, { ...base, title: day, parentId: this.journalParent() }).id;
    }
    return createNode(this.index, { ...base, title: node.title, parentId: this.parentOf(node) }).id;
  }

  createNodeOf(node: PlanNode): string {
    const { userId } = this.options;
    if (node.kind === 'folder') {
      this.result.folders += 1;
      return createNode(this.index, { kind: 'folder', title: node.title, icon: node.icon, parentId: this.parentOf(node), userId }).id;
    }
    if (node.kind === 'database') {
      this.result.databases += 1;
      const id = createNode(this.index, { kind: 'database', title: node.title, parentId: this.parentOf(node), userId }).id;
      indexDatabase(this.lookup, id, node.sourcePath);
      return id;
    }
    const id = this.createPage(node);
    this.result.pages += 1;
    if (node.mode === 'canvas' || node.canvas) this.result.canvases += 1;
    indexPage(this.lookup, id, node);
    this.later(id, node.icon, node.coverSourcePath);
    this.bodies.push({ id, format: node.format, content: node.content, sourcePath: node.sourcePath, canvas: node.canvas });
    return id;
  }

  private later(id: string, icon?: string, cover?: string): void {
    const localIcon = icon?.startsWith(LOCAL_BLOB) ? icon.slice(LOCAL_BLOB.length) : undefined;
    if (localIcon || cover) this.pending.push({ id, icon: localIcon, cover });
  }

  async structure(): Promise<void> {
    const nodes = this.plan.nodes;
    let done = 0;
    const progress = () => this.options.onProgress?.({ phase: 'structure', done, total: nodes.length });
    progress();
    for (const batch of batches(nodes, this.size)) {
      this.check();
      const databases: { node: PlanDatabase; id: string }[] = [];
      this.transact(() => {
        for (const node of batch) {
          this.check();
          const id = this.createNodeOf(node);
          this.created.set(node.key, id);
          if (node.kind === 'database') databases.push({ node, id });
        }
      });
      await this.storeIndex();
      for (const { node, id } of databases) await this.fillDatabase(node, id);
      done += batch.length;
      progress();
      await this.pause();
    }
  }

  private async fillDatabase(node: PlanDatabase, dbId: string): Promise<void> {
    const dbDoc = new Y.Doc();
    const made = initDatabase(dbDoc, 'table', 2)!;
    const ctx: OpContext = { indexDoc: this.index, dbDoc, dbId, userId: this.options.userId, now: Date.now, locale: this.options.locale ?? 'en-US', timeZone: 'UTC' };
    const ids: string[] = [made.titleId];
    transactDb(ctx, () => {
      const [titleProperty, ...rest] = node.properties;
      propertiesMap(dbDoc).get(made.titleId)!.set('name', titleProperty?.name.trim() || 'Name');
      removeProperty(ctx, made.secondId);
      let after = made.titleId;
      for (const planned of rest) {
        const type = planned.type === 'title' ? 'text' : planned.type;
        after = writeProperty(ctx, { name: planned.name, type, after, number: planned.numberConfig });
        ids.push(after);
        if (!planned.options?.length) continue;
        const record = (): PropertyRecord => properties(ctx).find((property) => property.id === after)!;
        for (const option of planned.options) {
          const seeded = type === 'status' ? record().options.find((known) => known.name.toLowerCase() === option.name.toLowerCase()) : undefined;
          if (!seeded) writeOption(ctx, record(), option.group ? { name: option.name, color: option.color, group: option.group } : { name: option.name, color: option.color });
        }
      }
    });
    const list = properties(ctx);
    const optionId = (column: number, name: string) =>
      list.find((property) => property.id === ids[column])?.options.find((option) => option.name.toLowerCase() === name.toLowerCase())?.id;
    let lastOrder: string | null = null;
    for (const batch of batches(node.rows, this.size)) {
      this.check();
      const keys = keysBetween(lastOrder, null, batch.length);
      lastOrder = keys.at(-1) ?? lastOrder;
      const rowIds = batch.map(() => newId());
      this.transact(() => {
        batch.forEach((row, i) => {
          createNode(this.index, {
            id: rowIds[i],
            kind: 'page',
            title: row.title.replace(/\s*[\r\n]+\s*/g, ' ').slice(0, MAX_TEXT),
            parentId: dbId,
            order: keys[i],
            createdAt: row.createdAt,
            updatedAt: row.updatedAt ?? row.createdAt,
            userId: this.options.userId,
          });
          this.created.set(row.key, rowIds[i]);
          indexPage(this.lookup, rowIds[i], { sourcePath: row.sourcePath ?? row.body?.sourcePath, title: row.title, aliases: row.aliases, notionId: row.notionId });
          if (row.body) this.bodies.push({ id: rowIds[i], ...row.body });
        });
      });
      transactDb(ctx, () => {
        batch.forEach((row, i) => this.writeCells(ctx, childMap(rowsMap(dbDoc) as unknown as Y.Map<unknown>, rowIds[i]), row, list, ids, optionId));
      });
      this.result.rows += batch.length;
      await this.storeIndex();
    }
    await this.store.appendUpdates(kindPrefix(this.workspaceId, 'db') + dbId, [Y.encodeStateAsUpdate(dbDoc)]);
  }

  private writeCells(
    ctx: OpContext,
    map: Y.Map<unknown>,
    row: PlanRow,
    list: PropertyRecord[],
    ids: string[],
    optionId: (column: number, name: string) => string | undefined,
  ): void {
    for (const [at, value] of Object.entries(row.cells)) {
      const column = Number(at);
      const property = list.find((candidate) => candidate.id === ids[column]);
      if (!property || property.type === 'title') continue;
      let stored: unknown = value;
      if (property.type === 'select' || property.type === 'status') stored = typeof value === 'string' ? optionId(column, value) : undefined;
      else if (property.type === 'multi_select') stored = Array.isArray(value) ? value.map((name) => optionId(column, name)).filter(Boolean) : undefined;
      else if (typeof value === 'string') stored = value.slice(0, MAX_TEXT);
      if (stored === undefined || (Array.isArray(stored) && !stored.length)) continue;
      map.set(property.id, stored);
    }
    map.set('editedAt', row.updatedAt ?? ctx.now());
    map.set('editedBy', ctx.userId);
  }

  async files(): Promise<void> {
    const files = this.plan.blobs;
    let done = 0;
    const progress = () => this.options.onProgress?.({ phase: 'blobs', done, total: files.length });
    progress();
    for (const batch of batches(files, this.size)) {
      this.check();
      // Files of a batch are stored together, as long as what is held in memory stays small.
      let writes: Promise<void>[] = [];
      let held = 0;
      for (const file of batch) {
        this.check();
        const oversized = (size: number) =>
          this.warn({ path: file.sourcePath, code: 'oversized-file', message: `Skipped "${file.sourcePath}" (${size} bytes exceeds the ${MAX_IMPORT_FILE_BYTES}-byte limit).` });
        if (file.size > MAX_IMPORT_FILE_BYTES) {
          oversized(file.size);
          continue;
        }
        const bytes = await file.bytes();
        if (bytes.length > MAX_IMPORT_FILE_BYTES) {
          oversized(bytes.length);
          continue;
        }
        const mime = sniffMime(bytes.subarray(0, 64));
        writes.push(
          this.store.putBlob(new Blob([bytes as BlobPart], { type: mime })).then((ref) => {
            indexFile(this.lookup, { path: file.sourcePath, hash: ref.hash, name: file.fileName, size: bytes.length, mime: ref.mime });
            this.result.files += 1;
          }),
        );
        held += bytes.length;
        if (held > HELD_BYTES) {
          await Promise.all(writes);
          writes = [];
          held = 0;
        }
      }
      await Promise.all(writes);
      done += batch.length;
      progress();
      await this.pause();
    }
    if (!this.pending.length) return;
    this.transact(() => {
      for (const { id, icon, cover } of this.pending) {
        const iconFile = icon ? this.lookup.filesByPath.get(icon.toLowerCase()) : undefined;
        const coverFile = cover ? this.lookup.filesByPath.get(cover.toLowerCase()) : undefined;
        // Set in place: the imported update time stays.
        const map = nodesMap(this.index).get(id);
        if (iconFile) map?.set('icon', `blob:${iconFile.hash}`);
        if (coverFile) map?.set('cover', { kind: 'blob', value: `blob:${coverFile.hash}`, positionY: 50 });
      }
    });
    await this.storeIndex();
  }

  private writeCanvas(doc: Y.Doc, canvas: PlanCanvas, sourcePath: string, convert: (content: string) => PMNode): void {
    writePlannedCanvas(doc, canvas, {
      userId: this.options.userId,
      fileRef: (path) => {
        const file = this.lookup.filesByPath.get(path.toLowerCase());
        return file ? `blob:${file.hash}` : undefined;
      },
      noteContent: convert,
      onMissingFile: (path) =>
        this.warn({ path: sourcePath, code: 'missing-file', message: `The canvas element showing "${path}" was left out: the file was not stored.` }),
    });
  }

  async pages(): Promise<void> {
    const bodies = this.bodies;
    let done = 0;
    const progress = () => this.options.onProgress?.({ phase: 'pages', done, total: bodies.length });
    progress();
    for (const batch of batches(bodies, this.size)) {
      this.check();
      const writes: Promise<void>[] = [];
      for (const body of batch) {
        if (this.options.signal?.aborted) break;
        if (body.format === 'json') continue;
        const options: ImportOptions = {
          ...pageResolvers(this.lookup, body.sourcePath, (warning) => this.warn(warning)),
          onTableClamped: ({ cutRows, cutColumns }) =>
            this.warn({ path: body.sourcePath, code: 'clamped-table', message: `Table in "${body.sourcePath}" exceeded size limits (trimmed ${cutRows} rows, ${cutColumns} columns).` }),
        };
        const convert = (content: string) => (body.format === 'html' ? htmlToBlocks(content, options) : markdownToBlocks(content, options));
        const doc = new Y.Doc();
        writeFragment(pageFragment(doc), convert(body.content));
        if (body.canvas) this.writeCanvas(doc, body.canvas, body.sourcePath, convert);
        // A batch's pages are written together: the store's round trip, not the conversion, is what takes time.
        writes.push(this.store.appendUpdates(pageDocName(this.workspaceId, body.id), [Y.encodeStateAsUpdate(doc)]));
      }
      await Promise.all(writes);
      done += batch.length;
      progress();
      await this.pause();
    }
  }
}

export async function executeImportPlan(
  store: ImportStore,
  plan: ImportPlan,
  destination: ImportDestination,
  options: ExecuteOptions,
): Promise<ImportResult> {
  const run = new Execution(store, plan, destination, options);
  try {
    run.check();
    run.root();
    await run.structure();
    await run.files();
    await run.pages();
    await run.storeIndex();
  } catch (error) {
    if (!(error instanceof Cancelled)) throw error;
    run.result.cancelled = true;
    // What was made stays; the index that names it is stored last of all.
    await run.storeIndex();
  }
  if (plan.favoriteKeys?.length) {
    const ids = plan.favoriteKeys.map((key) => run.created.get(key)).filter((id): id is string => !!id);
    if (ids.length) run.result.favoriteIds = ids;
  }
  return run.result;
}
