// A full dump of an AFFiNE workspace: its collaborative documents, read through yjs, become pages (their blocks
// written as Markdown the executor converts), folders from its explorer tree, journal days, icons and favourites.
// Every document is untrusted: a large one is not decoded, each goes into a fresh Y.Doc inside try/catch, and
// block children are walked once each, 32 levels deep at most. A page with canvas content gets a planned canvas
// (affine-canvas.ts).
import * as Y from 'yjs';
import { TransferError } from '../transfer-error';
import type { ImportFile } from '../zip-reader';
import { planAffineCanvas, type DumpFile } from './affine-canvas';
import { affineDatabase, affineTableLines } from './affine-database';
import { counts, field, list, text, type Counts } from './affine-values';
import { dirOf, joinPath, normalizeImportPath } from './import-paths';
import { finishPlan, MAX_IMPORT_FILE_BYTES, type ImportPlan, type ImportWarning, type PlanCanvas, type PlanDatabase, type PlanFile, type PlanFolder, type PlanNode, type PlanPage, type WarningCode } from './plan';

const MAX_DEPTH = 32;
const DUMP_ROOT = 'affine';

type Manifest = Record<string, unknown>;

interface DumpDocs {
  byGuid: Map<string, ImportFile>;
  load(guid: string): Promise<Y.Doc | null>;
}

function openDocs(manifest: Manifest, base: string, files: ReadonlyMap<string, ImportFile>, warn: (warning: ImportWarning) => void): DumpDocs {
  const byGuid = new Map<string, ImportFile>();
  for (const entry of list(manifest.docs)) {
    const guid = text(field(entry, 'guid'));
    const path = normalizeImportPath(joinPath(base, text(field(entry, 'file')) ?? ''));
    const file = path ? files.get(path.toLowerCase()) : undefined;
    if (guid && file) byGuid.set(guid, file);
  }
  return {
    byGuid,
    async load(guid) {
      const file = byGuid.get(guid);
      if (!file) return null;
      if (file.size > MAX_IMPORT_FILE_BYTES) {
        warn({ path: file.path, code: 'skipped-file', message: `Skipped "${file.path}": the document is over the size limit.` });
        return null;
      }
      try {
        const doc = new Y.Doc();
        Y.applyUpdate(doc, await file.bytes());
        return doc;
      } catch {
        warn({ path: file.path, code: 'skipped-file', message: `Skipped "${file.path}": the document could not be read.` });
        return null;
      }
    },
  };
}

/** Rows of an AFFiNE table document: every top-level map of the document that has fields. */
function rows(doc: Y.Doc | null): Map<string, Y.Map<unknown>> {
  const out = new Map<string, Y.Map<unknown>>();
  if (!doc) return out;
  for (const name of doc.share.keys()) {
    try {
      const map = doc.getMap(name);
      if (map.size > 0) out.set(name, map);
    } catch {
      // a shared type of another kind
    }
  }
  return out;
}

const COLOURS: Record<string, string> = { magenta: 'pink', pink: 'pink', grey: 'gray', gray: 'gray', teal: 'green', green: 'green' };

function inline(value: unknown, count: Counts, pageLink: (id: string) => string): string {
  if (!(value instanceof Y.Text)) return (text(value) ?? '').replace(/[\\`*_[\]<>]/g, '\\$&');
  let out = '';
  for (const op of value.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    const attributes = op.attributes ?? {};
    let piece = typeof op.insert === 'string' ? op.insert.replace(/[\\`*_[\]<>]/g, '\\$&').replace(/\n/g, '<br>') : '';
    const reference = attributes.reference as Record<string, unknown> | undefined;
    if (reference && typeof reference.pageId === 'string') {
      out += `[${piece.trim() || 'Page'}](${pageLink(reference.pageId)})`;
      continue;
    }
    if (attributes.mention) {
      count.add('downgraded-content', 'member mentions became plain text');
      out += piece;
      continue;
    }
    if (typeof attributes.latex === 'string') {
      out += `$${attributes.latex}$`;
      continue;
    }
    if (!piece) continue;
    if (attributes.code) piece = '`' + piece.replace(/\\(.)/g, '$1') + '`';
    if (attributes.bold) piece = `**${piece}**`;
    if (attributes.italic) piece = `*${piece}*`;
    if (attributes.strike) piece = `~~${piece}~~`;
    if (attributes.underline) piece = `<u>${piece}</u>`;
    const colour = typeof attributes.color === 'string' ? attributes.color.replace(/^var\(--affine-text-|\)$/g, '').split('-').find((word) => COLOURS[word] || ['red', 'orange', 'yellow', 'blue', 'purple', 'brown'].includes(word)) : undefined;
    if (colour) piece = `<span data-color="${COLOURS[colour] ?? colour}">${piece}</span>`;
    if (attributes.background) piece = `<mark>${piece}</mark>`;
    const href = typeof attributes.link === 'string' ? attributes.link : undefined;
    if (href) {
      if (/^(https?|mailto|tel):/i.test(href)) piece = `[${piece}](${href})`;
      else count.add('downgraded-content', 'links with an unsupported address became plain text');
    }
    out += piece;
  }
  return out;
}

interface BlockContext {
  blocks: Y.Map<unknown>;
  count: Counts;
  pageLink(id: string): string;
  titleOf(id: string): string;
  file(key: string): string | undefined;
  /** Plans an inline database under the page; answers the link to it. */
  database(blockId: string, block: Y.Map<unknown>, blocks: Y.Map<unknown>): string;
  visited: Set<string>;
}

function blockLines(id: string, ctx: BlockContext, depth: number, indent: string): string[] {
  if (depth > MAX_DEPTH || ctx.visited.has(id)) return [];
  ctx.visited.add(id);
  const block = ctx.blocks.get(id);
  if (!(block instanceof Y.Map)) return [];
  const flavour = text(block.get('sys:flavour')) ?? '';
  const type = text(block.get('prop:type')) ?? '';
  const body = inline(block.get('prop:text'), ctx.count, ctx.pageLink);
  const childLines = (at: string) => list(block.get('sys:children')).flatMap((child) => (typeof child === 'string' ? blockLines(child, ctx, depth + 1, at) : []));
  const children = () => childLines(indent + '  ');
  const own = (lines: string[]) => [...lines.map((line) => indent + line), ...children()];
  switch (flavour) {
    case 'affine:paragraph': {
      const level = /^h([1-6])$/.exec(type);
      if (level) {
        const n = Number(level[1]);
        if (n > 4) ctx.count.add('downgraded-content', 'headings 5 and 6 became heading 4');
        return own([`${'#'.repeat(Math.min(4, n))} ${body}`, '']);
      }
      return own([type === 'quote' ? `> ${body}` : body, '']);
    }
    case 'affine:list': {
      const checked = block.get('prop:checked') === true;
      const marker = type === 'numbered' ? '1.' : type === 'todo' ? `- [${checked ? 'x' : ' '}]` : '-';
      return [indent + `${marker} ${body}`, ...children()];
    }
    case 'affine:code': {
      const language = (text(block.get('prop:language')) ?? '').toLowerCase();
      const code = text(block.get('prop:text')) ?? '';
      return own(['```' + (language === 'plain text' || language === 'text' ? '' : language), ...code.split('\n'), '```', '']);
    }
    case 'affine:divider':
      return own(['---', '']);
    case 'affine:latex':
      return own(['$$', text(block.get('prop:latex')) ?? '', '$$', '']);
    case 'affine:image':
    case 'affine:attachment': {
      const key = text(block.get('prop:sourceId')) ?? '';
      const path = ctx.file(key);
      if (!path) return own([flavour === 'affine:image' ? '*Image not imported*' : '*File not imported*', '']);
      const name = text(block.get('prop:name')) ?? 'file';
      return own([flavour === 'affine:image' ? `![${text(block.get('prop:caption')) ?? ''}](${path})` : `[${name}](${path})`, '']);
    }
    case 'affine:embed-linked-doc':
    case 'affine:embed-synced-doc': {
      if (flavour === 'affine:embed-synced-doc') ctx.count.add('downgraded-content', 'synced docs became plain links');
      const pageId = text(block.get('prop:pageId')) ?? '';
      return own([`[${ctx.titleOf(pageId)}](${ctx.pageLink(pageId)})`, '']);
    }
    case 'affine:surface-ref': {
      ctx.count.add('downgraded-content', 'canvas references became a text line');
      // It shows a frame (or group) of the page's canvas: the line names it.
      const shown = ctx.blocks.get(text(block.get('prop:reference')) ?? '');
      const title = shown instanceof Y.Map ? text(shown.get('prop:title'))?.trim() : undefined;
      return own([title ? `Canvas: ${inline(title, ctx.count, ctx.pageLink)}` : 'Canvas', '']);
    }
    case 'affine:transcription':
      ctx.count.add('skipped-content', 'transcriptions were left out');
      return [];
    case 'affine:database':
      // Its children are its rows, which the database holds.
      return [indent + ctx.database(id, block, ctx.blocks), ''];
    case 'affine:table': {
      const lines = affineTableLines(block, ctx.count, (value) => inline(value, ctx.count, ctx.pageLink));
      return lines.length ? own([...lines, '']) : children();
    }
    case 'affine:callout':
    case 'affine:note':
      return childLines(indent);
    default: {
      const url = text(block.get('prop:url'));
      if (flavour === 'affine:bookmark' || flavour.startsWith('affine:embed-')) return url && /^https?:\/\//i.test(url) ? own([`<${url}>`, '']) : [];
      return body ? own([body, '']) : children();
    }
  }
}

/**
 * The page's Markdown from its shown notes; a page with canvas content instead gets its first shown note as the
 * body and everything on its board as a planned canvas.
 */
async function pageContent(
  doc: Y.Doc,
  ctx: Omit<BlockContext, 'blocks' | 'visited'>,
  file: (key: string) => DumpFile | undefined,
): Promise<{ content: string; canvas?: PlanCanvas }> {
  const blocks = doc.getMap('blocks');
  const all = [...blocks.values()].filter((block): block is Y.Map<unknown> => block instanceof Y.Map);
  const root = all.find((block) => block.get('sys:flavour') === 'affine:page');
  if (!root) return { content: '' };
  const context: BlockContext = { ...ctx, blocks, visited: new Set([text(root.get('sys:id')) ?? '']) };
  const markdown = (lines: string[]) => lines.join('\n').replace(/\n{3,}/g, '\n\n').trim();
  const planned = await planAffineCanvas({ blocks, count: ctx.count, file, noteMarkdown: (id) => markdown(blockLines(id, context, 0, '')) }, root);
  if (planned) return { content: planned.body, canvas: planned.canvas };
  const lines: string[] = [];
  for (const child of list(root.get('sys:children'))) {
    if (typeof child !== 'string') continue;
    const note = blocks.get(child);
    if (!(note instanceof Y.Map)) continue;
    const mode = note.get('prop:displayMode');
    if (note.get('sys:flavour') !== 'affine:note' || note.get('prop:hidden') === true || mode === 'edgeless') continue;
    lines.push(...blockLines(child, context, 0, ''));
  }
  return { content: markdown(lines) };
}

export async function planAffineDump(files: readonly ImportFile[], manifestFile: ImportFile, manifest: Manifest, rootName: string): Promise<ImportPlan> {
  const workspaceId = text(manifest.workspaceId)!;
  const base = dirOf(normalizeImportPath(manifestFile.path) ?? '');
  const byPath = new Map(files.map((file) => [(normalizeImportPath(file.path) ?? '').toLowerCase(), file]));
  const warnings: ImportWarning[] = [];
  const warn = (warning: ImportWarning) => warnings.push(warning);
  const docs = openDocs(manifest, base, byPath, warn);
  const root = await docs.load(workspaceId);
  if (!root) throw new TransferError('not-found', 'The AFFiNE dump has no root document for its workspace.');

  // Files: the blobs the dump holds, by key; only those a page refers to become plan files.
  const blobFiles = new Map<string, { file: ImportFile; mime?: string }>();
  const oversized = new Set<string>();
  for (const entry of list(manifest.blobs)) {
    const key = text(field(entry, 'key'));
    const path = normalizeImportPath(joinPath(base, text(field(entry, 'file')) ?? ''));
    const file = path ? byPath.get(path.toLowerCase()) : undefined;
    if (!key || !file) continue;
    if (file.size > MAX_IMPORT_FILE_BYTES) oversized.add(key);
    else blobFiles.set(key, { file, mime: text(field(entry, 'mime')) });
  }
  const blobs: PlanFile[] = [];
  const used = new Set<string>();
  const useFile = (key: string, count: Counts): DumpFile | undefined => {
    const found = blobFiles.get(key);
    if (!found) {
      if (oversized.has(key)) count.add('oversized-file', 'images or files over the size limit were left out');
      else count.add('missing-file', 'images or files missing from the dump were left out');
      return undefined;
    }
    const { file, mime } = found;
    if (!used.has(key)) {
      used.add(key);
      blobs.push({ sourcePath: file.path, fileName: key, size: file.size, bytes: () => file.bytes(), key: `file:${file.path}` });
    }
    return { path: file.path, link: `../${file.path}`, mime, bytes: () => file.bytes() };
  };

  const properties = rows(await docs.load(`db$${workspaceId}$docProperties`));
  const icons = rows(await docs.load(`db$${workspaceId}$explorerIcon`));
  const folderRows = rows(await docs.load(`db$${workspaceId}$folders`));
  const iconOf = (key: string) => {
    const icon = field(icons.get(key), 'icon');
    const unicode = typeof icon === 'string' ? icon : text(field(icon, 'unicode'));
    return unicode || undefined;
  };

  const meta = root.getMap('meta');
  const listed = list(meta.get('pages'));
  const pages = new Map<string, { title: string; createdAt?: number; updatedAt?: number; trash: boolean }>();
  for (const entry of listed) {
    const id = text(field(entry, 'id'));
    if (!id) continue;
    const created = field(entry, 'createDate');
    const updated = field(entry, 'updatedDate');
    pages.set(id, {
      title: text(field(entry, 'title')) ?? '',
      createdAt: typeof created === 'number' ? created : undefined,
      updatedAt: typeof updated === 'number' ? updated : undefined,
      trash: field(entry, 'trash') === true,
    });
  }

  let trashed = 0;
  let templates = 0;
  let customProperties = 0;
  const unlisted = [...docs.byGuid.keys()].filter((guid) => guid !== workspaceId && !guid.includes('$') && !pages.has(guid)).length;
  const nodes: PlanNode[] = [];
  const folderKey = (id: string) => `folder:${id}`;
  const pageKey = (id: string) => `page:${id}`;
  const placed = new Map<string, string[]>();
  let skippedEntries = 0;
  let collections = 0;

  // The explorer's folders, then where each page sits in them.
  const folderNodes: PlanFolder[] = [];
  const sorted = [...folderRows.values()].sort((a, b) => String(a.get('index') ?? '').localeCompare(String(b.get('index') ?? '')));
  for (const row of sorted) {
    const id = text(row.get('id'));
    const type = row.get('type');
    const parentId = text(row.get('parentId'));
    if (!id) continue;
    if (type === 'folder') {
      const folder: PlanFolder = { kind: 'folder', key: folderKey(id), title: text(row.get('data')) || 'Folder', sourcePath: `${DUMP_ROOT}/folders/${id}` };
      if (parentId) folder.parentKey = folderKey(parentId);
      const icon = iconOf(`folder:${id}`);
      if (icon) folder.icon = icon;
      folderNodes.push(folder);
    } else if (type === 'doc') {
      const page = text(row.get('data'));
      const info = page ? pages.get(page) : undefined;
      const day = page ? text(field(properties.get(page), 'journal')) : undefined;
      if (!page || !info || info.trash || day || !parentId) {
        skippedEntries += 1;
        continue;
      }
      placed.set(page, [...(placed.get(page) ?? []), parentId]);
    } else if (type === 'collection') collections += 1;
  }
  nodes.push(...folderNodes);
  const folderTitle = (id: string) => folderNodes.find((folder) => folder.key === folderKey(id))?.title ?? 'Folder';
  let unsorted: string | undefined;

  for (const [id, info] of pages) {
    if (info.trash) {
      trashed += 1;
      continue;
    }
    const file = docs.byGuid.get(id);
    if (!file) {
      warn({ code: 'missing-file', message: `Page "${info.title || 'Untitled'}" is listed in the workspace but has no document in the dump; skipped.` });
      continue;
    }
    const doc = await docs.load(id);
    if (!doc) continue;
    const props = properties.get(id);
    if (field(props, 'isTemplate') === true) templates += 1;
    for (const key of props?.keys() ?? []) if (key.startsWith('custom:')) customProperties += 1;
    const count = counts();
    const title = info.title || 'Untitled';
    const databases: PlanDatabase[] = [];
    const database = (blockId: string, block: Y.Map<unknown>, blocks: Y.Map<unknown>) => {
      const planned = affineDatabase(block, {
        key: `db:${id}:${blockId}`,
        sourcePath: `${DUMP_ROOT}/${id}.db/${blockId}`,
        count,
        rowText: (rowId) => text(field(blocks.get(rowId), 'prop:text')) ?? '',
      });
      planned.parentKey = pageKey(id);
      databases.push(planned);
      return `[${planned.title.replace(/[\\[\]]/g, '\\$&')}](${encodeURIComponent(id)}.db/${encodeURIComponent(blockId)})`;
    };
    let converted: { content: string; canvas?: PlanCanvas };
    try {
      converted = await pageContent(
        doc,
        { count, pageLink: (target) => target, titleOf: (target) => pages.get(target)?.title || 'Page', file: (key) => useFile(key, count)?.link, database },
        (key) => useFile(key, count),
      );
    } catch {
      warn({ path: file.path, code: 'skipped-file', message: `Skipped "${file.path}": the document could not be read.` });
      continue;
    }
    const sourcePath = `${DUMP_ROOT}/${id}`;
    const page: PlanPage = { kind: 'page', key: pageKey(id), title, format: 'markdown', content: converted.content, sourcePath };
    if (converted.canvas) page.canvas = converted.canvas;
    if (info.createdAt) page.createdAt = info.createdAt;
    if (info.updatedAt) page.updatedAt = info.updatedAt;
    const day = text(field(props, 'journal'));
    if (day && /^\d{4}-\d{2}-\d{2}$/.test(day)) page.journalDay = day;
    if (field(props, 'primaryMode') === 'edgeless') page.mode = 'canvas';
    const icon = iconOf(`doc:${id}`);
    if (icon) page.icon = icon;
    const folders = placed.get(id) ?? [];
    if (folders.length > 1) {
      warn({ path: sourcePath, code: 'multi-folder', message: `Page "${title}" sat in more than one folder; kept in the first, also in: ${folders.slice(1).map(folderTitle).join(', ')}.` });
    }
    if (folders.length) page.parentKey = folderKey(folders[0]);
    else if (!page.journalDay) {
      if (!unsorted) {
        unsorted = 'folder:unsorted';
        nodes.push({ kind: 'folder', key: unsorted, title: 'Unsorted', sourcePath: `${DUMP_ROOT}/unsorted` });
      }
      page.parentKey = unsorted;
    }
    count.flush(title, sourcePath, warn);
    nodes.push(page, ...databases);
  }

  const workspaceCount = (n: number, message: string, code: WarningCode = 'skipped-content') => n > 0 && warn({ code, message: message.replace('{n}', String(n)) });
  workspaceCount(trashed, '{n} trashed page(s) were skipped.');
  workspaceCount(unlisted, '{n} document(s) not listed in the workspace were skipped.');
  workspaceCount(skippedEntries, '{n} folder entries for missing, trashed or journal pages were skipped.');
  workspaceCount(collections, '{n} collection(s) were skipped.');
  workspaceCount(templates, '{n} template page(s) became regular pages.', 'downgraded-content');
  workspaceCount(customProperties, '{n} custom page propert(ies) were skipped.');

  const favorites = new Set<string>();
  for (const guid of docs.byGuid.keys()) {
    if (!guid.startsWith('userdata$') || !guid.endsWith(`$${workspaceId}$favorite`)) continue;
    for (const row of rows(await docs.load(guid)).values()) {
      const key = text(row.get('key'));
      const type = row.get('type');
      if (key && type === 'doc' && nodes.some((node) => node.key === pageKey(key))) favorites.add(pageKey(key));
      if (key && type === 'folder' && nodes.some((node) => node.key === folderKey(key))) favorites.add(folderKey(key));
    }
  }
  const ordered = orderParentsFirst(nodes);
  const plan = finishPlan('affine', rootName, ordered, blobs, warnings);
  plan.pageTitles = ordered.filter((node) => node.kind === 'page').map((node) => node.title);
  if (favorites.size) plan.favoriteKeys = [...favorites];
  return plan;
}

function orderParentsFirst(nodes: PlanNode[]): PlanNode[] {
  const byKey = new Map(nodes.map((node) => [node.key, node]));
  const out: PlanNode[] = [];
  const done = new Set<string>();
  const place = (node: PlanNode, depth: number) => {
    if (done.has(node.key) || depth > MAX_DEPTH) return;
    const parent = node.parentKey ? byKey.get(node.parentKey) : undefined;
    if (parent) place(parent, depth + 1);
    else delete node.parentKey;
    if (done.has(node.key)) return;
    done.add(node.key);
    out.push(node);
  };
  for (const node of nodes) place(node, 0);
  return out;
}
