// A Notion export ("Markdown & CSV", or HTML) as an import plan. Notion puts a blank and a 32-digit id after every
// page, database and folder name, writes a database as a CSV (its full table as "_all") beside a folder of its row
// pages, and starts pages with a block of "Key: value" property lines under the title.
import { safeFileName } from '../names';
import type { ImportFile } from '../zip-reader';
import { htmlTitle } from './html-title';
import { tableToDatabase } from './infer-column';
import { dirOf, extensionOf, fileNameOf, isMarkdownPath, joinPath, normalizeFiles, stemOf, withoutExtension } from './import-paths';
import { pageNode, pathIndex, readCsvTable, readMarkdown, readText, toPlanFile, withoutTitleHeading, type PlannerOptions } from './markdown-planner';
import { finishPlan, type ImportPlan, type ImportWarning, type PlanNode, type PlanPage } from './plan';
import { PlanTree } from './plan-tree';

const NOTION_NAME = /^(.*?)\s+([0-9a-f]{32})(_all)?$/i;
const ID_IN_TEXT = /(?:^|[^0-9a-f])([0-9a-f]{32})(?![0-9a-f])/i;
const KNOWN_KEYS = new Set([
  'created by',
  'created time',
  'last edited by',
  'last edited time',
  'tags',
  'status',
  'owner',
  'category',
  'type',
  'priority',
  'date',
  'due',
  'url',
  'author',
  'assignee',
]);

export interface NotionName {
  title: string;
  id?: string;
  all?: boolean;
}

/** A file or folder name without its extension read as Notion writes it. */
export function notionName(stem: string): NotionName {
  const match = NOTION_NAME.exec(stem);
  if (!match) return { title: stem };
  const name: NotionName = { title: match[1].trim() || stem, id: match[2].toLowerCase() };
  if (match[3]) name.all = true;
  return name;
}

const PROPERTY_LINE = /^([A-Za-z][^:]{0,39}):\s+(.*)$/;

function propertyLine(line: string): { key: string; value: string } | null {
  const match = PROPERTY_LINE.exec(line.trim());
  if (!match || /^https?$/i.test(match[1].trim())) return null;
  return { key: match[1].trim(), value: match[2].trim() };
}

/** The property block at the top of a body (after its title): lines up to a blank line, when they count as one. */
export function notionPropertyBlock(body: string): { lines: { key: string; value: string }[]; rest: string } | null {
  const lines = body.split(/\r?\n/);
  let at = 0;
  while (at < lines.length && lines[at].trim() === '') at++;
  const found: { key: string; value: string }[] = [];
  let end = at;
  for (; end < lines.length && lines[end].trim() !== ''; end++) {
    const parsed = propertyLine(lines[end]);
    if (!parsed) return null;
    found.push(parsed);
  }
  const counts = found.length >= 2 || (found.length === 1 && KNOWN_KEYS.has(found[0].key.toLowerCase()));
  if (!counts) return null;
  while (end < lines.length && lines[end].trim() === '') end++;
  return { lines: found, rest: lines.slice(end).join('\n') };
}

function firstHeading(body: string): string | undefined {
  const line = body.split(/\r?\n/).find((candidate) => candidate.trim() !== '');
  const match = line ? /^#\s+(.+?)\s*#*\s*$/.exec(line) : null;
  return match?.[1];
}

function parseTime(value: string): number | undefined {
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : undefined;
}

const HTML_FALLBACK =
  'Notion HTML export detected; imported via HTML fallback. Notion\'s "Markdown & CSV" export gives better database fidelity.';
const HTML_COLUMNS =
  'Notion HTML export detected; imported from HTML, which keeps its column layouts. Databases import more faithfully from Notion\'s "Markdown & CSV" export, which flattens columns.';

export async function planNotionImport(files: readonly ImportFile[], options: PlannerOptions = {}): Promise<ImportPlan> {
  const rootName = options.rootName?.trim() || options.inferredRootName || 'Notion import';
  const all = normalizeFiles(files);
  const paths = pathIndex(all);
  const warnings: ImportWarning[] = [];
  const tree = new PlanTree();
  const nodes: PlanNode[] = [];
  const markdown = all.filter((file) => isMarkdownPath(file.path));
  const csvs = all.filter((file) => extensionOf(file.path) === 'csv');
  const html = markdown.length || csvs.length ? [] : all.filter((file) => ['html', 'htm'].includes(extensionOf(file.path)));
  const taken = new Set<string>();

  // A database's full table wins over the view table beside it.
  const fullTables = new Set(csvs.filter((file) => notionName(stemOf(file.path)).all).map((file) => `${dirOf(file.path)}|${notionName(stemOf(file.path)).id}`.toLowerCase()));
  const used = csvs.filter((file) => {
    const name = notionName(stemOf(file.path));
    return name.all || !name.id || !fullTables.has(`${dirOf(file.path)}|${name.id}`.toLowerCase());
  });
  for (const file of csvs) if (!used.includes(file)) taken.add(file.path);

  for (const file of used) {
    const name = notionName(stemOf(file.path));
    const key = `db:${file.path}`;
    const db = tableToDatabase(await readCsvTable(file), { sourcePath: file.path, keyPrefix: key });
    warnings.push(...db.warnings);
    const database: PlanNode = { kind: 'database', key, title: name.title || 'Database', sourcePath: file.path, properties: db.properties, rows: db.rows };
    if (name.id) database.notionId = name.id;
    nodes.push(database);
    const dir = dirOf(file.path);
    const folderOf = (path: string) => {
      const folder = notionName(fileNameOf(path));
      return dirOf(path).toLowerCase() === dir.toLowerCase() && ((name.id && folder.id === name.id) || folder.title === name.title);
    };
    const rowPages = markdown.filter((page) => !taken.has(page.path) && dirOf(page.path) && folderOf(dirOf(page.path)));
    if (rowPages.length) tree.own(dirOf(rowPages[0].path), key);
    const headers = new Set(db.headers.map((header) => header.trim().toLowerCase()));
    for (const [r, row] of db.rows.entries()) {
      const safe = safeFileName(row.title).toLowerCase();
      const ids = db.rawRows[r].map((cell) => ID_IN_TEXT.exec(cell)?.[1]?.toLowerCase()).filter(Boolean);
      const page = rowPages.find((candidate) => {
        if (taken.has(candidate.path)) return false;
        const pageName = notionName(stemOf(candidate.path));
        const title = pageName.title.toLowerCase();
        return title === row.title.toLowerCase() || title === safe || (!!pageName.id && ids.includes(pageName.id));
      });
      if (!page) continue;
      taken.add(page.path);
      const read = await readMarkdown(page, paths);
      const pageName = notionName(stemOf(page.path));
      row.sourcePath = page.path;
      if (pageName.id) row.notionId = pageName.id;
      if (read.meta.createdAt !== undefined) row.createdAt = read.meta.createdAt;
      if (read.meta.updatedAt !== undefined) row.updatedAt = read.meta.updatedAt;
      if (read.meta.aliases) row.aliases = read.meta.aliases;
      let body = withoutTitleHeading(read.body, read.meta.title ?? row.title);
      const block = notionPropertyBlock(body);
      if (block && block.lines.every((line) => headers.has(line.key.toLowerCase()))) body = block.rest;
      if (body.trim()) row.body = { format: 'markdown', content: body, sourcePath: page.path };
      tree.ownByRow(withoutExtension(page.path), row.key, key);
    }
  }

  for (const file of markdown) {
    if (taken.has(file.path)) continue;
    const read = await readMarkdown(file, paths);
    const name = notionName(stemOf(file.path));
    const title = read.meta.title ?? firstHeading(read.body) ?? (name.title || 'Untitled');
    let body = withoutTitleHeading(read.body, title);
    const block = notionPropertyBlock(body);
    const page = pageNode(file, read, title, body);
    if (block) {
      body = `${block.lines.map((line) => `**${line.key}:** ${line.value}`).join('<br>')}\n\n${block.rest}`;
      page.content = body;
      for (const line of block.lines) {
        const key = line.key.toLowerCase();
        if (key === 'created time' && page.createdAt === undefined) page.createdAt = parseTime(line.value);
        if (key === 'last edited time' && page.updatedAt === undefined) page.updatedAt = parseTime(line.value);
      }
      if (page.createdAt === undefined) delete page.createdAt;
      if (page.updatedAt === undefined) delete page.updatedAt;
    }
    if (name.id) page.notionId = name.id;
    own(tree, file.path, name, page.key);
    nodes.push(page);
  }

  let columns = false;
  for (const file of html) {
    const content = await readText(file);
    const found = htmlTitle(content);
    const name = notionName(stemOf(file.path));
    const title = found.title ?? (name.title || 'Untitled');
    if (/class="[^"]*\bcolumn-list\b/.test(content)) columns = true;
    const page: PlanPage = { kind: 'page', key: `page:${file.path}`, title, format: 'html', content: withoutFirstH1(content, found.h1 === title), sourcePath: file.path };
    if (name.id) page.notionId = name.id;
    own(tree, file.path, name, page.key);
    nodes.push(page);
  }
  if (html.length) warnings.unshift({ code: 'unsupported-format', message: columns ? HTML_COLUMNS : HTML_FALLBACK });

  const folderTitle = (path: string) => notionName(fileNameOf(path)).title || 'Folder';
  for (const node of nodes) {
    const parentKey = tree.parentFor(dirOf(node.sourcePath), folderTitle);
    if (parentKey && parentKey !== node.key) node.parentKey = parentKey;
  }
  const pageFiles = new Set([...markdown, ...csvs, ...html].map((file) => file.path));
  const blobs = all.filter((file) => !pageFiles.has(file.path)).map(toPlanFile);
  const ordered = [...nodes].sort((a, b) => (a.sourcePath < b.sourcePath ? -1 : a.sourcePath > b.sourcePath ? 1 : 0));
  return finishPlan('notion', rootName, tree.order(ordered), blobs, warnings);
}

/** A page owns the folder of its own name (Notion puts its sub-pages there), by id and by title. */
function own(tree: PlanTree, path: string, name: NotionName, key: string): void {
  tree.own(withoutExtension(path), key);
  tree.own(joinPath(dirOf(path), name.title), key);
}

function withoutFirstH1(html: string, isTitle: boolean): string {
  return isTitle ? html.replace(/<h1\b[^>]*>[\s\S]*?<\/h1>/i, '') : html;
}
