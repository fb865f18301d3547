// Exporting a workspace, folder, page or database as files other tools read: pages as Markdown with a front matter,
// databases as CSV (their rows as pages too in a bundle), attached files under "assets", all in one ZIP, or a single
// file when that is all there is. Paths are given out first, so links can point at files written later.
import type { Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import type { CanvasElement } from '../../canvas/element';
import { listCanvasElements } from '../../canvas/surface';
import { readSnapshot, type DatabaseSnapshot } from '../../databases/snapshot';
import type { PropertyRecord, RowRecord } from '../../databases/layout';
import { taskProperty } from '../../databases/tasks';
import { viewColumns } from '../../databases/views';
import { treeIndex } from '../../documents/tree-index';
import { getNode, isInTrash } from '../../documents/tree-queries';
import { blocksToMarkdown } from '../../editor/convert';
import { forEachBlock, readFragment, readPage } from '../../editor/schema';
import { PAGE_FRAGMENT } from '../../model/fragment';
import { parseBlobRef } from '../../model/blob-ref';
import { indexDocName, kindPrefix, pageDocName } from '../../model/doc-name';
import { readNode, readSettingsMap, nodesMap, type NodeRecord } from '../../model/node-record';
import { withExtraDocs, type BackupSource } from '../backup/build-backup';
import { csvEncode } from '../csv';
import { frontMatter, type FrontMatterValue } from '../front-matter';
import { encodeLinkPath, relativePath } from '../links';
import { safeFileName, uniqueFileAndFolder, uniquePath } from '../names';
import { TransferError } from '../transfer-error';
import { ZipWriter } from '../zip-writer';
import { cellFrontMatter, cellText } from './cell-text';

export type ExportScope =
  | { kind: 'workspace'; workspaceId: string }
  | { kind: 'folder'; folderId: string }
  | { kind: 'page'; pageId: string; includeChildren: boolean }
  | { kind: 'database'; databaseId: string; mode: 'csv' | 'bundle' };

export type ExportFilesMode = 'auto' | 'full' | 'none';

export const EXPORT_FILES_LIMIT = 524288000;

type Maybe<T> = T | Promise<T>;

export interface ExportSource extends BackupSource {
  fetchRemoteBlob?(hash: string): Maybe<{ mime: string; data: Uint8Array } | null>;
  openSealedBlob?(hash: string): Maybe<{ mime: string; data: Uint8Array } | null>;
  /** True for an encrypted page or database this device cannot open. */
  skipNode?(node: NodeRecord): boolean;
  extraDocs?: { name: string; state: Uint8Array }[];
}

export interface OmittedFile {
  hash: string;
  name?: string;
  reason: 'excluded' | 'missing';
}

export interface ExportReport {
  pages: number;
  databases: number;
  rows: number;
  folders: number;
  files: number;
  totalFileBytes: number;
  omittedFiles: OmittedFile[];
  skippedEncrypted?: number;
}

export type ExportResult =
  | { kind: 'file'; blob: Blob; fileName: string; report: ExportReport }
  | { kind: 'too-large'; totalBytes: number; totalCount: number };

export interface ExportOptions {
  filesMode?: ExportFilesMode;
  maxFilesBytes?: number;
  onProgress?(progress: { done: number; total: number }): void;
}

const MARKDOWN_TYPE = 'text/markdown;charset=utf-8';
const CSV_TYPE = 'text/csv;charset=utf-8';
const STEM_LIMIT = 75;

const MIME_EXTENSIONS: Readonly<Record<string, string>> = {
  'image/jpeg': 'jpg',
  'image/png': 'png',
  'image/webp': 'webp',
  'image/gif': 'gif',
  'image/avif': 'avif',
  'image/svg+xml': 'svg',
  'audio/mpeg': 'mp3',
  'audio/mp4': 'm4a',
  'audio/wav': 'wav',
  'audio/x-wav': 'wav',
  'audio/ogg': 'ogg',
  'audio/flac': 'flac',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
  'application/pdf': 'pdf',
  'application/zip': 'zip',
  'text/plain': 'txt',
  'text/csv': 'csv',
  'text/markdown': 'md',
  'application/json': 'json',
};

/** A page or row page to write: where it goes and what it says. */
interface PageItem {
  kind: 'page';
  node: NodeRecord;
  path: string;
  title: string;
  body: PMNode;
  row?: { snapshot: DatabaseSnapshot; record: RowRecord };
  /** A canvas page's elements other than the page body, top to bottom, left to right; notes with their bodies. */
  canvas?: { element: CanvasElement; body?: PMNode }[];
}

interface DatabaseItem {
  kind: 'database';
  node: NodeRecord;
  path: string;
  snapshot: DatabaseSnapshot;
  rows: { record: RowRecord; page?: PageItem }[];
  bundle: boolean;
}

type Item = PageItem | DatabaseItem | { kind: 'folder'; path: string; empty: boolean };

interface FileRef {
  hash: string;
  name?: string;
  priority: number;
  sealed?: boolean;
}

function dirOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

/** The name's own extension (lower-cased), else the type's, else "bin"; and the stem before it. */
export function assetNameParts(name: string | undefined, mime: string): { stem: string; extension: string } {
  const given = name ?? '';
  const dot = given.lastIndexOf('.');
  const own = dot >= 0 ? given.slice(dot + 1).toLowerCase() : '';
  const hasOwn = /^[a-z0-9]{1,10}$/.test(own);
  const stem = (hasOwn ? given.slice(0, dot) : given) || 'file';
  const extension = hasOwn ? own : (MIME_EXTENSIONS[mime.toLowerCase().split(';')[0].trim()] ?? 'bin');
  return { stem: Array.from(stem).slice(0, STEM_LIMIT).join(''), extension };
}

function isoTime(ms: number | undefined): string | undefined {
  return ms !== undefined && Number.isFinite(ms) && ms > 0 ? new Date(ms).toISOString() : undefined;
}

function hasBodyText(body: PMNode): boolean {
  return blocksToMarkdown(body).trim() !== '';
}

/** The canvas section's order: top to bottom, then left to right, then by id. */
function readingOrder(a: CanvasElement, b: CanvasElement): number {
  return a.y - b.y || a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

/** The canvas of a page: every element but the notes showing the page body, each note with its own body. */
function canvasItems(doc: Y.Doc): PageItem['canvas'] {
  return listCanvasElements(doc)
    .filter((element) => element.type !== 'note' || element.field !== PAGE_FRAGMENT)
    .sort(readingOrder)
    .map((element) => (element.type === 'note' ? { element, body: readFragment(doc.getXmlFragment(element.field)) } : { element }));
}

const escapeText = (text: string): string => text.replace(/[\\`*_[\]<>]/g, '\\$&');

/** A line of plain text that no line start can turn into a heading, a quote or a list. */
const escapeLine = (line: string): string =>
  escapeText(line)
    .replace(/^(\s*)([#>+=-])/, '$1\\$2')
    .replace(/^(\s*\d+)([.)])/, '$1\\$2');

/** A list item of plain text; further lines indented under it. */
const listItem = (text: string): string => '- ' + text.split(/\r?\n/).map(escapeLine).join('\n  ');

class Exporter {
  private index = new Y.Doc();
  private readonly used = new Set<string>();
  private readonly items: Item[] = [];
  private readonly pagePaths = new Map<string, string>();
  private readonly databasePaths = new Map<string, string>();
  private readonly refs = new Map<string, FileRef>();
  private readonly assets = new Map<string, string>();
  private skipped = 0;
  private rowsAsPages = true;
  readonly report: ExportReport = {
    pages: 0,
    databases: 0,
    rows: 0,
    folders: 0,
    files: 0,
    totalFileBytes: 0,
    omittedFiles: [],
  };

  constructor(
    private readonly source: ExportSource,
    private readonly workspaceId: string,
  ) {}

  async loadIndex(): Promise<void> {
    const state = await this.source.loadDoc(indexDocName(this.workspaceId));
    if (!state) throw new TransferError('not-found', `Workspace index not found: ${this.workspaceId}`);
    Y.applyUpdate(this.index, state);
  }

  node(id: string): NodeRecord | undefined {
    const found = getNode(this.index, id);
    return found && !isInTrash(this.index, id) ? found : undefined;
  }

  workspaceName(): string {
    return readSettingsMap(this.index).name;
  }

  children(parentId: string | null): NodeRecord[] {
    const nodes = nodesMap(this.index);
    const out: NodeRecord[] = [];
    for (const entry of treeIndex(this.index).children(parentId)) {
      if (entry.trashed) continue;
      const map = nodes.get(entry.id);
      if (map instanceof Y.Map) out.push(readNode(entry.id, map));
    }
    return out;
  }

  rootNodes(): NodeRecord[] {
    return this.children(null);
  }

  skips(node: NodeRecord): boolean {
    return this.source.skipNode?.(node) === true;
  }

  reserve(path: string): void {
    this.used.add(path.toLowerCase());
  }

  setRowsAsPages(on: boolean): void {
    this.rowsAsPages = on;
  }

  private countSkipped(node: NodeRecord): void {
    this.skipped += 1;
    for (const child of this.children(node.id)) this.countSkipped(child);
  }

  async walk(node: NodeRecord, dir: string, withChildren = true): Promise<void> {
    if (this.skips(node)) return this.countSkipped(node);
    if (node.kind === 'folder') return this.walkFolder(node, dir);
    if (node.kind === 'database') return this.walkDatabase(node, dir);
    const children = withChildren ? this.children(node.id) : [];
    if (children.length) {
      const { filePath, dirPath } = uniqueFileAndFolder(dir, node.title || 'Untitled', '.md', this.used);
      await this.addPage(node, filePath);
      for (const child of children) await this.walk(child, dirPath);
    } else {
      await this.addPage(node, uniquePath(dir, node.title || 'Untitled', '.md', this.used));
    }
  }

  async walkFolder(node: NodeRecord, dir: string): Promise<void> {
    const path = uniquePath(dir, node.title || 'Untitled', '', this.used);
    const children = this.children(node.id);
    this.items.push({ kind: 'folder', path, empty: children.length === 0 });
    this.report.folders += 1;
    for (const child of children) await this.walk(child, path);
  }

  async walkFolderChildren(node: NodeRecord, dir: string): Promise<void> {
    this.report.folders += 1;
    const children = this.children(node.id);
    if (!children.length) this.items.push({ kind: 'folder', path: dir, empty: true });
    for (const child of children) await this.walk(child, dir);
  }

  private readonly loads = new Map<string, Promise<Uint8Array | null>>();

  /** Starts reading the documents of these nodes together: the store's round trip is the slow part. */
  prefetch(nodes: readonly NodeRecord[]): void {
    for (const node of nodes) {
      const name = node.kind === 'database' ? kindPrefix(this.workspaceId, 'db') + node.id : pageDocName(this.workspaceId, node.id);
      if (node.kind !== 'folder' && !this.loads.has(name)) this.loads.set(name, Promise.resolve(this.source.loadDoc(name)).catch(() => null));
    }
  }

  allNodes(): NodeRecord[] {
    const out: NodeRecord[] = [];
    for (const [id, map] of nodesMap(this.index)) if (map instanceof Y.Map && map.get('trashedAt') === undefined) out.push(readNode(id, map));
    return out;
  }

  async loadDoc(name: string): Promise<Y.Doc> {
    const doc = new Y.Doc();
    const state = await (this.loads.get(name) ?? this.source.loadDoc(name));
    this.loads.delete(name);
    if (state) {
      try {
        Y.applyUpdate(doc, state);
      } catch {
        // An unreadable state exports as an empty document.
      }
    }
    return doc;
  }

  /** A page's item; row pages are written with their database, so only other pages join the walk order. */
  private async addPage(node: NodeRecord, path: string, row?: PageItem['row']): Promise<PageItem> {
    const doc = await this.loadDoc(pageDocName(this.workspaceId, node.id));
    const item: PageItem = { kind: 'page', node, path, title: node.title || 'Untitled', body: readPage(doc) };
    if (node.mode === 'canvas') item.canvas = canvasItems(doc);
    if (row) {
      item.row = row;
      item.title = this.rowTitle(row.snapshot, row.record);
    } else {
      this.items.push(item);
      this.report.pages += 1;
    }
    this.pagePaths.set(node.id, path);
    this.collectRefs(item);
    return item;
  }

  async readDatabase(node: NodeRecord): Promise<DatabaseSnapshot> {
    const doc = await this.loadDoc(kindPrefix(this.workspaceId, 'db') + node.id);
    return readSnapshot(doc, this.index, node.id);
  }

  rowTitle(snapshot: DatabaseSnapshot, row: RowRecord): string {
    const node = getNode(this.index, row.id);
    if (node?.title) return node.title;
    const title = snapshot.properties.find((property) => property.type === 'title');
    const cell = title ? row.cells[title.id] : undefined;
    return typeof cell === 'string' && cell.trim() ? cell.trim() : 'Untitled';
  }

  orderedRows(snapshot: DatabaseSnapshot): RowRecord[] {
    return [...snapshot.rows.values()]
      .filter((row) => row.trashedAt === undefined)
      .sort((a, b) => (a.order < b.order ? -1 : a.order > b.order ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }

  async walkDatabase(node: NodeRecord, dir: string): Promise<void> {
    const snapshot = await this.readDatabase(node);
    const rows = this.orderedRows(snapshot);
    const title = node.title || 'Untitled';
    const bundle = this.rowsAsPages;
    const item: DatabaseItem = { kind: 'database', node, path: '', snapshot, rows: [], bundle };
    this.report.databases += 1;
    this.report.rows += rows.length;
    this.databasePaths.set(node.id, '');
    if (bundle && rows.length) {
      const { filePath, dirPath } = uniqueFileAndFolder(dir, title, '.csv', this.used);
      item.path = filePath;
      this.databasePaths.set(node.id, filePath);
      const pages: PageItem[] = [];
      for (const record of rows) {
        const rowNode = getNode(this.index, record.id) ?? this.rowNodeStandIn(record, snapshot);
        if (this.skips(rowNode)) {
          this.countSkipped(rowNode);
          item.rows.push({ record });
          continue;
        }
        const rowTitle = this.rowTitle(snapshot, record);
        const children = this.children(record.id);
        let page: PageItem;
        if (children.length) {
          const pair = uniqueFileAndFolder(dirPath, rowTitle, '.md', this.used);
          page = await this.addPage(rowNode, pair.filePath, { snapshot, record });
          pages.push(page);
          for (const child of children) await this.walk(child, pair.dirPath);
        } else {
          page = await this.addPage(rowNode, uniquePath(dirPath, rowTitle, '.md', this.used), { snapshot, record });
          pages.push(page);
        }
        item.rows.push({ record, page });
      }
    } else {
      item.path = uniquePath(dir, title, '.csv', this.used);
      this.databasePaths.set(node.id, item.path);
      for (const record of rows) item.rows.push({ record });
    }
    this.items.push(item);
  }

  private rowNodeStandIn(record: RowRecord, snapshot: DatabaseSnapshot): NodeRecord {
    return {
      id: record.id,
      kind: 'page',
      title: this.rowTitle(snapshot, record),
      parentId: null,
      order: record.order,
      movedAt: 0,
      origin: { by: 'user', reviewed: true },
      createdAt: record.createdAt,
      createdBy: record.createdBy,
      updatedAt: record.editedAt,
    };
  }

  private addRef(ref: string | undefined, name: string | undefined, priority: number): void {
    if (!ref) return;
    const parsed = parseBlobRef(ref);
    if (!parsed) return;
    const known = this.refs.get(parsed.hash);
    if (!known) {
      const entry: FileRef = { hash: parsed.hash, priority };
      if (name) entry.name = name;
      if (parsed.sealed) entry.sealed = true;
      this.refs.set(parsed.hash, entry);
    } else if (priority > known.priority) {
      known.priority = priority;
      if (name) known.name = name;
    }
  }

  private collectRefs(item: PageItem): void {
    const { node } = item;
    const icon = item.row?.record.icon ?? node.icon;
    const cover = item.row?.record.cover ?? node.cover;
    this.addRef(icon, undefined, 1);
    if (cover?.kind === 'blob') this.addRef(cover.value, undefined, 1);
    const bodyRefs = (body: PMNode) =>
      forEachBlock(body, ({ block }) => {
        if (block.type.name === 'image') this.addRef(block.attrs.src, String(block.attrs.alt || 'image'), 2);
        else if (block.type.name === 'attachment') this.addRef(block.attrs.src, String(block.attrs.name || 'file'), 3);
      });
    bodyRefs(item.body);
    for (const { element, body } of item.canvas ?? []) {
      if (body) bodyRefs(body);
      else if (element.type === 'image') this.addRef(element.src, element.alt || 'image', 2);
      else if (element.type === 'video' || element.type === 'audio') this.addRef(element.src, element.name || 'file', 3);
    }
  }

  hasRefs(): boolean {
    return this.refs.size > 0;
  }

  async knownFileBytes(): Promise<{ totalBytes: number; totalCount: number }> {
    let totalBytes = 0;
    let totalCount = 0;
    const infos = await inChunks([...this.refs.values()], async (ref) => this.source.blobInfo(ref.hash));
    for (const info of infos) {
      if (!info) continue;
      totalBytes += info.size;
      totalCount += 1;
    }
    return { totalBytes, totalCount };
  }

  private async readFile(ref: FileRef): Promise<{ mime: string; data: Uint8Array } | null> {
    try {
      if (ref.sealed) return (await this.source.openSealedBlob?.(ref.hash)) ?? null;
      return (await this.source.getBlob(ref.hash)) ?? (await this.source.fetchRemoteBlob?.(ref.hash)) ?? null;
    } catch {
      return null;
    }
  }

  async fetchFiles(mode: ExportFilesMode): Promise<{ path: string; mime: string; data: Uint8Array }[]> {
    const files: { path: string; mime: string; data: Uint8Array }[] = [];
    const refs = [...this.refs.values()];
    const read = mode === 'none' ? refs.map(() => null) : await inChunks(refs, (ref) => this.readFile(ref));
    for (const [i, ref] of refs.entries()) {
      const omitted = (reason: OmittedFile['reason']): OmittedFile =>
        ref.name ? { hash: ref.hash, name: ref.name, reason } : { hash: ref.hash, reason };
      if (mode === 'none') {
        this.report.omittedFiles.push(omitted('excluded'));
        continue;
      }
      const file = read[i];
      if (!file) {
        this.report.omittedFiles.push(omitted('missing'));
        continue;
      }
      const { stem, extension } = assetNameParts(ref.name, file.mime);
      const path = uniquePath('assets', `${ref.hash.slice(0, 8)}-${stem}`, '.' + extension, this.used);
      this.assets.set(ref.hash, path);
      files.push({ path, mime: file.mime, data: file.data });
      this.report.files += 1;
      this.report.totalFileBytes += file.data.length;
    }
    return files;
  }

  private fileLink(dir: string, ref: string): string | undefined {
    const parsed = parseBlobRef(ref);
    if (!parsed) return undefined;
    const path = this.assets.get(parsed.hash);
    return path ? encodeLinkPath(relativePath(dir, path)) : `missing:${parsed.hash}`;
  }

  private storedOrText(dir: string, value: string): string {
    return parseBlobRef(value) ? (this.fileLink(dir, value) ?? value) : value;
  }

  pageMarkdown(item: PageItem): string {
    const { node, row } = item;
    const dir = dirOf(item.path);
    const record = row?.record;
    const data: Record<string, FrontMatterValue> = {};
    data.title = item.title;
    data.created = isoTime(node.createdAt || record?.createdAt);
    const updated = Math.max(node.updatedAt || 0, record?.editedAt || 0);
    data.updated = isoTime(updated || undefined);
    data.journal = node.journalDate;
    const icon = record?.icon ?? node.icon;
    if (icon) data.icon = this.storedOrText(dir, icon);
    if (node.mode === 'canvas') data.mode = 'canvas';
    const cover = record?.cover ?? node.cover;
    if (cover) data.cover = cover.kind === 'blob' ? this.storedOrText(dir, cover.value) : cover.value;
    if (node.origin.by !== 'user') data.origin = node.origin.by;
    if (row) {
      const task = taskProperty(row.snapshot.properties, row.snapshot.taskPropId);
      for (const property of row.snapshot.properties) {
        if (property.type === 'title' || Object.hasOwn(data, property.name)) continue;
        const value = cellFrontMatter(property, row.record, task);
        if (value !== undefined) data[property.name] = value;
      }
    }
    const markdown = (body: PMNode) => blocksToMarkdown(body, {
      pageHref: (id) => {
        const path = this.pagePaths.get(id);
        return path ? encodeLinkPath(relativePath(dir, path)) : undefined;
      },
      pageTitle: (id) => getNode(this.index, id)?.title || undefined,
      databaseHref: (id) => {
        const path = this.databasePaths.get(id);
        return path ? encodeLinkPath(relativePath(dir, path)) : undefined;
      },
      databaseTitle: (id) => getNode(this.index, id)?.title || 'Database',
      blobHref: (ref) => this.fileLink(dir, ref),
    });
    const body = [markdown(item.body).replace(/\n*$/, ''), this.canvasSection(item, dir, markdown)].filter((part) => part.trim() !== '').join('\n\n');
    const head = frontMatter(data);
    return body.trim() ? `${head}\n${body.replace(/\n*$/, '')}\n` : head;
  }

  /** "## Canvas notes" and what the canvas holds besides the page body; "" when it holds nothing. */
  private canvasSection(item: PageItem, dir: string, markdown: (body: PMNode) => string): string {
    // Consecutive list items make one list; notes and images stand apart.
    const parts: { text: string; item: boolean }[] = [];
    const link = (src: string) => this.fileLink(dir, src) ?? src;
    for (const { element, body } of item.canvas ?? []) {
      let part: { text: string; item: boolean } | null = null;
      switch (element.type) {
        case 'note': {
          const text = body ? markdown(body).trim() : '';
          if (text) part = { text, item: false };
          break;
        }
        case 'image':
          part = { text: `![${escapeText(element.alt)}](${link(element.src)})`, item: false };
          break;
        case 'video':
        case 'audio':
          part = { text: `- [${escapeText(element.name || 'file')}](${link(element.src)})`, item: true };
          break;
        case 'text':
          if (element.text.trim()) part = { text: listItem(element.text.trim()), item: true };
          break;
        case 'shape':
        case 'connector':
          if (element.label.trim()) part = { text: listItem(element.label.trim()), item: true };
          break;
        case 'frame':
          if (element.title.trim()) part = { text: listItem(element.title.trim()), item: true };
          break;
        case 'pen':
          break;
      }
      if (part) parts.push(part);
    }
    if (!parts.length) return '';
    let out = '## Canvas notes';
    parts.forEach((part, i) => {
      out += (part.item && parts[i - 1]?.item ? '\n' : '\n\n') + part.text;
    });
    return out;
  }

  csv(item: DatabaseItem): string {
    const { snapshot } = item;
    const table = [...snapshot.views].find((view) => view.type === 'table');
    const columns: PropertyRecord[] = table
      ? viewColumns(snapshot.properties, table)
          .filter((column) => column.visible)
          .map((column) => column.property)
      : snapshot.properties;
    const task = taskProperty(snapshot.properties, snapshot.taskPropId);
    const headers = columns.map((property) => property.name);
    const csvDir = dirOf(item.path);
    if (item.bundle) headers.push('File');
    const rows = item.rows.map(({ record, page }) => {
      const cells = columns.map((property) => cellText(property, record, task));
      if (item.bundle) cells.push(page && hasBodyText(page.body) ? relativePath(csvDir, page.path) : '');
      return cells;
    });
    return csvEncode(headers, rows, { guardFormulas: true });
  }

  get skippedEncrypted(): number {
    return this.skipped;
  }

  async write(files: { path: string; mime: string; data: Uint8Array }[], onProgress?: ExportOptions['onProgress']) {
    const zip = new ZipWriter();
    const rowPages = this.items.reduce((sum, item) => sum + (item.kind === 'database' ? item.rows.filter((row) => row.page).length : 0), 0);
    const total = this.items.length + rowPages + files.length;
    let done = 0;
    const step = () => onProgress?.({ done: ++done, total });
    for (const item of this.items) {
      if (item.kind === 'folder') {
        if (item.empty) zip.add(item.path + '/', new Uint8Array(0));
      } else if (item.kind === 'page') {
        zip.add(item.path, this.pageMarkdown(item), { mime: 'text/markdown' });
      } else {
        for (const row of item.rows) {
          if (!row.page) continue;
          zip.add(row.page.path, this.pageMarkdown(row.page), { mime: 'text/markdown' });
          step();
        }
        zip.add(item.path, this.csv(item), { mime: 'text/csv' });
      }
      step();
    }
    for (const file of files) {
      zip.add(file.path, file.data, { mime: file.mime });
      step();
    }
    return zip.toBlob();
  }

  single(): PageItem {
    return this.items.find((item): item is PageItem => item.kind === 'page')!;
  }

  database(): DatabaseItem {
    return this.items.find((item): item is DatabaseItem => item.kind === 'database')!;
  }
}

/** Reads a few at a time: each read is a round trip to the store, and holding every file at once is not needed. */
async function inChunks<T, R>(items: readonly T[], read: (item: T) => Promise<R> | R, size = 16): Promise<R[]> {
  const out: R[] = [];
  for (let i = 0; i < items.length; i += size) out.push(...(await Promise.all(items.slice(i, i + size).map(read))));
  return out;
}

function notFound(what: string, id: string): TransferError {
  return new TransferError('not-found', `${what} not found: ${id}`);
}

function locked(): TransferError {
  return new TransferError('locked', 'Unlock encrypted pages on this device to export this.');
}

export async function exportToMarkdown(
  source: ExportSource,
  workspaceId: string,
  scope: ExportScope,
  options: ExportOptions = {},
): Promise<ExportResult> {
  const filesMode = options.filesMode ?? 'auto';
  const limit = options.maxFilesBytes ?? EXPORT_FILES_LIMIT;
  const reader = source.extraDocs?.length ? { ...withExtraDocs(source, source.extraDocs), ...pick(source) } : source;
  const exporter = new Exporter(reader, workspaceId);
  await exporter.loadIndex();

  const singleCsv = scope.kind === 'database' && scope.mode === 'csv';
  const lonePage = scope.kind === 'page' && (!scope.includeChildren || !exporter.node(scope.pageId) || exporter.children(scope.pageId).length === 0);
  if (!singleCsv && !lonePage) exporter.reserve('assets');

  if (scope.kind === 'workspace') exporter.prefetch(exporter.allNodes().filter((node) => !exporter.skips(node)));
  let base: string;
  switch (scope.kind) {
    case 'workspace': {
      base = safeFileName(exporter.workspaceName(), 'Workspace');
      for (const node of exporter.rootNodes()) await exporter.walk(node, '');
      break;
    }
    case 'folder': {
      const node = exporter.node(scope.folderId);
      if (node?.kind !== 'folder') throw notFound('Folder', scope.folderId);
      base = safeFileName(node.title);
      await exporter.walkFolderChildren(node, '');
      break;
    }
    case 'page': {
      const node = exporter.node(scope.pageId);
      if (node?.kind !== 'page') throw notFound('Page', scope.pageId);
      if (exporter.skips(node)) throw locked();
      base = safeFileName(node.title);
      await exporter.walk(node, '', scope.includeChildren);
      break;
    }
    case 'database': {
      const node = exporter.node(scope.databaseId);
      if (node?.kind !== 'database') throw notFound('Database', scope.databaseId);
      if (exporter.skips(node)) throw locked();
      base = safeFileName(node.title);
      exporter.setRowsAsPages(scope.mode === 'bundle');
      await exporter.walk(node, '');
      break;
    }
  }
  if (exporter.skippedEncrypted > 0) exporter.report.skippedEncrypted = exporter.skippedEncrypted;

  if (singleCsv) {
    const item = exporter.database();
    const blob = new Blob([exporter.csv(item)], { type: CSV_TYPE });
    options.onProgress?.({ done: 1, total: 1 });
    return { kind: 'file', blob, fileName: `${base}.csv`, report: exporter.report };
  }
  if (filesMode === 'auto' && exporter.hasRefs()) {
    const known = await exporter.knownFileBytes();
    if (known.totalBytes > limit) return { kind: 'too-large', ...known };
  }
  if (lonePage && !exporter.hasRefs()) {
    const blob = new Blob([exporter.pageMarkdown(exporter.single())], { type: MARKDOWN_TYPE });
    options.onProgress?.({ done: 1, total: 1 });
    return { kind: 'file', blob, fileName: `${base}.md`, report: exporter.report };
  }
  const files = await exporter.fetchFiles(filesMode);
  const blob = await exporter.write(files, options.onProgress);
  return { kind: 'file', blob, fileName: `${base}.zip`, report: exporter.report };
}

/** The optional reads that the merging wrapper does not carry over. */
function pick(source: ExportSource): Partial<ExportSource> {
  const out: Partial<ExportSource> = {};
  if (source.fetchRemoteBlob) out.fetchRemoteBlob = source.fetchRemoteBlob.bind(source);
  if (source.openSealedBlob) out.openSealedBlob = source.openSealedBlob.bind(source);
  if (source.skipNode) out.skipNode = source.skipNode.bind(source);
  return out;
}
