// Markdown files and CSV tables as an import plan, a previous export of ours among them: each CSV a database whose
// row pages are the Markdown files its "File" column or its folder names, the other Markdown files pages, every
// other file a file to store.
import { csvDecode } from '../csv';
import { parseFrontMatter } from '../front-matter';
import { safeFileName } from '../names';
import type { ImportFile } from '../zip-reader';
import { htmlTitle } from './html-title';
import { tableToDatabase } from './infer-column';
import { dirOf, extensionOf, fileNameOf, isMarkdownPath, joinPath, normalizeFiles, resolveRelative, safeDecode, stemOf, withoutExtension } from './import-paths';
import { pageMetaFromFrontMatter } from './page-meta';
import { finishPlan, type ImportPlan, type ImportSource, type ImportWarning, type PlanDatabase, type PlanFile, type PlanNode, type PlanPage, type PlanRow } from './plan';
import { PlanTree } from './plan-tree';

export interface PlannerOptions {
  rootName?: string;
  inferredRootName?: string;
  /** HTML files become pages too (titled by their "title" or first "h1"). */
  htmlPages?: boolean;
  /** The name when neither is given. */
  defaultRootName?: string;
}

const isHtmlPath = (path: string) => extensionOf(path) === 'html' || extensionOf(path) === 'htm';

const GUARDED = /^'[=+\-@\t\r]/;

/** Our exports put "'" before a cell a spreadsheet would run; it comes off again here. */
export function unguardCell(cell: string): string {
  return GUARDED.test(cell) ? cell.slice(1) : cell;
}

const decoder = new TextDecoder();

export async function readText(file: ImportFile): Promise<string> {
  return decoder.decode(await file.bytes());
}

/** The body without a first line "# {title}" equal to the title (and the blank lines after it). */
export function withoutTitleHeading(body: string, title: string): string {
  const lines = body.split(/\r?\n/);
  let at = 0;
  while (at < lines.length && lines[at].trim() === '') at++;
  const heading = /^#\s+(.*?)\s*#*\s*$/.exec(lines[at] ?? '');
  if (!heading || heading[1].trim().toLowerCase() !== title.trim().toLowerCase()) return body;
  at++;
  while (at < lines.length && lines[at].trim() === '') at++;
  return lines.slice(at).join('\n');
}

export function toPlanFile(file: ImportFile): PlanFile {
  return { sourcePath: file.path, fileName: fileNameOf(file.path), size: file.size, bytes: () => file.bytes(), key: `file:${file.path}` };
}

/** Lower-case paths of the import to the paths as given. */
export function pathIndex(files: readonly ImportFile[]): Map<string, string> {
  return new Map(files.map((file) => [file.path.toLowerCase(), file.path]));
}

interface MarkdownRead {
  meta: ReturnType<typeof pageMetaFromFrontMatter>;
  data: Record<string, unknown>;
  body: string;
}

export async function readMarkdown(file: ImportFile, paths: ReadonlyMap<string, string>): Promise<MarkdownRead> {
  const { data, body } = parseFrontMatter(await readText(file));
  return { data, body, meta: pageMetaFromFrontMatter(data, dirOf(file.path), paths) };
}

export function pageNode(file: ImportFile, read: MarkdownRead, title: string, body: string): PlanPage {
  const page: PlanPage = { kind: 'page', key: `page:${file.path}`, title, format: 'markdown', content: body, sourcePath: file.path };
  const { meta } = read;
  if (meta.createdAt !== undefined) page.createdAt = meta.createdAt;
  if (meta.updatedAt !== undefined) page.updatedAt = meta.updatedAt;
  if (meta.journalDate) page.journalDate = meta.journalDate;
  if (meta.icon) page.icon = meta.icon;
  if (meta.coverUrl) page.coverUrl = meta.coverUrl;
  if (meta.coverSourcePath) page.coverSourcePath = meta.coverSourcePath;
  if (meta.aliases) page.aliases = meta.aliases;
  if (read.data.mode === 'canvas') page.mode = 'canvas';
  return page;
}

interface CsvRead {
  file: ImportFile;
  database: PlanDatabase;
  /** The Markdown files each row takes, by row index. */
  rowFiles: Map<number, ImportFile>;
}

/** Which Markdown files a CSV's rows take: named by a "File" column, else by their titles in the CSV's folder. */
function matchRowPages(
  csv: ImportFile,
  headers: string[],
  rawRows: string[][],
  markdown: ReadonlyMap<string, ImportFile>,
  taken: Set<string>,
): { fileColumn?: number; files: Map<number, ImportFile> } {
  const dir = dirOf(csv.path);
  const rowFolder = joinPath(dir, stemOf(csv.path)).toLowerCase();
  const inFolder = [...markdown.values()].filter((file) => dirOf(file.path).toLowerCase() === rowFolder);
  const files = new Map<number, ImportFile>();
  let fileColumn: number | undefined;
  for (let c = headers.length - 1; c > 0; c--) {
    if (headers[c].trim().toLowerCase() !== 'file') continue;
    const named = rawRows.map((row) => (row[c] ?? '').trim());
    const found = named.map((name) => (name ? markdown.get((resolveRelative(dir, safeDecode(name)) ?? '').toLowerCase()) : undefined));
    const allNamed = named.every((name, r) => name === '' || (found[r] !== undefined && isMarkdownPath(found[r]!.path)));
    const empty = named.every((name) => name === '');
    if ((allNamed && !empty) || (empty && inFolder.length > 0)) {
      fileColumn = c;
      found.forEach((file, r) => {
        if (file && !taken.has(file.path)) {
          files.set(r, file);
          taken.add(file.path);
        }
      });
      break;
    }
  }
  // Rows not named take a file of their title, or of their title as an export names clashing titles (" (2)").
  const titles = rawRows.map((row) => (row[0] ?? '').trim() || 'Untitled');
  const byName = new Map(inFolder.map((file) => [stemOf(file.path).toLowerCase(), file]));
  const counts = new Map<string, number>();
  titles.forEach((title, r) => {
    const safe = safeFileName(title);
    const n = (counts.get(safe.toLowerCase()) ?? 0) + 1;
    counts.set(safe.toLowerCase(), n);
    if (files.has(r)) return;
    const candidates = [title, safe, n > 1 ? `${safe} (${n})` : safe];
    for (const name of candidates) {
      const file = byName.get(name.toLowerCase());
      if (file && !taken.has(file.path)) {
        files.set(r, file);
        taken.add(file.path);
        return;
      }
    }
  });
  return fileColumn === undefined ? { files } : { fileColumn, files };
}

/** A CSV file's table, guarded cells unguarded. */
export async function readCsvTable(file: ImportFile): Promise<{ headers: string[]; rows: string[][] }> {
  const table = csvDecode(await readText(file));
  return { headers: table.headers.map(unguardCell), rows: table.rows.map((row) => row.map(unguardCell)) };
}

export async function planCsv(
  file: ImportFile,
  title: string,
  key: string,
  markdown: ReadonlyMap<string, ImportFile> | null,
  taken: Set<string>,
): Promise<CsvRead & { warnings: ImportWarning[] }> {
  const table = await readCsvTable(file);
  const matched = markdown ? matchRowPages(file, table.headers, table.rows, markdown, taken) : { files: new Map<number, ImportFile>() };
  const exclude = 'fileColumn' in matched && matched.fileColumn !== undefined ? [matched.fileColumn] : [];
  const db = tableToDatabase(table, { sourcePath: file.path, keyPrefix: key, excludeColumnIndices: exclude });
  const database: PlanDatabase = { kind: 'database', key, title, sourcePath: file.path, properties: db.properties, rows: db.rows };
  // Blank and trailing rows were dropped: row files follow the rows kept, and a dropped row's file is a page again.
  const rowFiles = new Map<number, ImportFile>();
  const kept = new Map(db.rawRows.map((row, at) => [row, at]));
  for (const [r, page] of matched.files) {
    const at = kept.get(table.rows[r]);
    if (at === undefined) taken.delete(page.path);
    else rowFiles.set(at, page);
  }
  return { file, database, rowFiles, warnings: db.warnings };
}

/** A row page's times, aliases and body from its Markdown file. */
export async function fillRow(row: PlanRow, page: ImportFile, paths: ReadonlyMap<string, string>): Promise<void> {
  const read = await readMarkdown(page, paths);
  row.sourcePath = page.path;
  if (read.meta.createdAt !== undefined) row.createdAt = read.meta.createdAt;
  if (read.meta.updatedAt !== undefined) row.updatedAt = read.meta.updatedAt;
  if (read.meta.aliases) row.aliases = read.meta.aliases;
  const body = withoutTitleHeading(read.body, read.meta.title ?? row.title);
  if (body.trim()) row.body = { format: 'markdown', content: body, sourcePath: page.path };
}

export async function planMarkdownImport(files: readonly ImportFile[], options: PlannerOptions = {}, source: ImportSource = 'markdown'): Promise<ImportPlan> {
  const rootName = options.rootName?.trim() || options.inferredRootName || options.defaultRootName || 'Markdown import';
  const all = normalizeFiles(files);
  const paths = pathIndex(all);
  const markdown = new Map(all.filter((file) => isMarkdownPath(file.path)).map((file) => [file.path.toLowerCase(), file]));
  const csvs = all.filter((file) => extensionOf(file.path) === 'csv');
  const html = options.htmlPages ? all.filter((file) => isHtmlPath(file.path)) : [];
  const others = all.filter((file) => !isMarkdownPath(file.path) && extensionOf(file.path) !== 'csv' && !html.includes(file));
  const warnings: ImportWarning[] = [];
  const tree = new PlanTree();
  const nodes: PlanNode[] = [];
  const taken = new Set<string>();

  for (const file of csvs) {
    const key = `db:${file.path}`;
    const planned = await planCsv(file, stemOf(file.path) || 'Database', key, markdown, taken);
    warnings.push(...planned.warnings);
    for (const [r, page] of planned.rowFiles) {
      const row = planned.database.rows[r];
      await fillRow(row, page, paths);
      tree.ownByRow(withoutExtension(page.path), row.key, key);
    }
    tree.own(withoutExtension(file.path), key);
    nodes.push(planned.database);
  }

  const pages: PlanPage[] = [];
  for (const file of markdown.values()) {
    if (taken.has(file.path)) continue;
    const read = await readMarkdown(file, paths);
    const title = read.meta.title ?? (stemOf(file.path) || 'Untitled');
    const page = pageNode(file, read, title, withoutTitleHeading(read.body, title));
    tree.own(withoutExtension(file.path), page.key);
    pages.push(page);
  }
  for (const file of html) {
    const content = await readText(file);
    const found = htmlTitle(content);
    const title = found.title ?? (stemOf(file.path) || 'Untitled');
    const page: PlanPage = { kind: 'page', key: `page:${file.path}`, title, format: 'html', content, sourcePath: file.path };
    tree.own(withoutExtension(file.path), page.key);
    pages.push(page);
  }
  nodes.push(...pages);

  for (const node of nodes) {
    const parentKey = tree.parentFor(dirOf(node.sourcePath));
    if (parentKey && parentKey !== node.key) node.parentKey = parentKey;
  }
  const blobs = others.map(toPlanFile);
  return finishPlan(source, rootName, tree.order(sortByPath(nodes)), blobs, warnings);
}

function sortByPath(nodes: PlanNode[]): PlanNode[] {
  return [...nodes].sort((a, b) => (a.sourcePath < b.sourcePath ? -1 : a.sourcePath > b.sourcePath ? 1 : 0));
}
