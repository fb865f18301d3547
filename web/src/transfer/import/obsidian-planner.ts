// An Obsidian vault as an import plan: its notes as pages with wiki links and embeds made plain Markdown, front
// matter tags written into the body, CSV files as databases, everything else as files. The vault's own settings,
// trash and version control are left out.
import { encodeLinkPath, relativePath } from '../links';
import { isSkippedPath, type ImportFile } from '../zip-reader';
import { tableToDatabase } from './infer-column';
import { dirOf, extensionOf, fileNameOf, isMarkdownPath, normalizeFiles, resolveRelative, safeDecode, stemOf, withoutExtension } from './import-paths';
import { pageNode, pathIndex, readCsvTable, readMarkdown, readText, toPlanFile, withoutTitleHeading, type PlannerOptions } from './markdown-planner';
import { finishPlan, type ImportPlan, type ImportWarning, type PlanNode } from './plan';
import { PlanTree } from './plan-tree';
import { bestCandidate } from './resolve';
import { convertWikiSyntax, wikiHref, type WikiResolver } from './wiki-syntax';

const VAULT_FOLDERS = new Set(['.obsidian', '.trash', '.git', '__macosx']);
const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp', 'gif', 'avif', 'svg', 'bmp', 'ico', 'heic', 'heif']);

function skipped(path: string): boolean {
  return isSkippedPath(path) || path.split('/').some((segment) => VAULT_FOLDERS.has(segment.toLowerCase()));
}

/** The front matter's tags: a list or a text split at commas and blanks, "#" removed, once each in any case. */
export function frontMatterTags(data: Record<string, unknown>): string[] {
  const raw = data.tags ?? data.tag;
  const list = Array.isArray(raw) ? raw.map(String) : typeof raw === 'string' ? raw.split(/[\s,]+/) : [];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const item of list) {
    const tag = item.trim().replace(/^#+/, '');
    if (!tag || seen.has(tag.toLowerCase())) continue;
    seen.add(tag.toLowerCase());
    out.push(tag);
  }
  return out;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The tags the body does not hold yet, appended after a blank line. */
export function appendTags(body: string, tags: readonly string[]): string {
  const missing = tags.filter((tag) => !new RegExp(`(^|[\\s(])#${escapeRegExp(tag)}($|[\\s),.;:!?])`, 'im').test(body));
  if (!missing.length) return body;
  return `${body.replace(/\s+$/, '')}\n\n${missing.map((tag) => '#' + tag).join(' ')}\n`;
}

export async function planObsidianImport(files: readonly ImportFile[], options: PlannerOptions = {}): Promise<ImportPlan> {
  const rootName = options.rootName?.trim() || options.inferredRootName || 'Obsidian import';
  const all = normalizeFiles(files, skipped);
  const paths = pathIndex(all);
  const byName = new Map<string, { path: string }[]>();
  const byStem = new Map<string, { path: string }[]>();
  for (const file of all) {
    for (const [map, key] of [
      [byName, fileNameOf(file.path).toLowerCase()],
      [byStem, stemOf(file.path).toLowerCase()],
    ] as const) {
      const list = map.get(key) ?? [];
      list.push({ path: file.path });
      map.set(key, list);
    }
  }
  const find = (target: string, dir: string): string | undefined => {
    const decoded = safeDecode(target);
    for (const candidate of [resolveRelative(dir, decoded), resolveRelative('', decoded)]) {
      const found = candidate === null ? undefined : paths.get(candidate.toLowerCase());
      if (found) return found;
    }
    return (bestCandidate(byName.get(fileNameOf(decoded).toLowerCase()), dir) ?? bestCandidate(byStem.get(fileNameOf(decoded).toLowerCase()), dir))?.path;
  };
  const warnings: ImportWarning[] = [];
  const tree = new PlanTree();
  const nodes: PlanNode[] = [];

  for (const file of all) {
    if (extensionOf(file.path) !== 'csv') continue;
    const key = `db:${file.path}`;
    const db = tableToDatabase(await readCsvTable(file), { sourcePath: file.path, keyPrefix: key });
    warnings.push(...db.warnings);
    nodes.push({ kind: 'database', key, title: stemOf(file.path) || 'Database', sourcePath: file.path, properties: db.properties, rows: db.rows });
    tree.own(withoutExtension(file.path), key);
  }

  for (const file of all) {
    if (!isMarkdownPath(file.path)) continue;
    const dir = dirOf(file.path);
    const resolve: WikiResolver = (target, as) => {
      const found = target ? find(target, dir) : undefined;
      const extension = extensionOf(target);
      if (found && !isMarkdownPath(found)) {
        const href = encodeLinkPath(relativePath(dir, found));
        if (as === 'embed' && IMAGE_EXTENSIONS.has(extensionOf(found))) return { kind: 'image', href };
        return { kind: 'attachment', href, name: fileNameOf(found) };
      }
      if (!found && as === 'embed' && extension && extension !== 'md') {
        const href = encodeLinkPath(target);
        return IMAGE_EXTENSIONS.has(extension) ? { kind: 'image', href } : { kind: 'attachment', href, name: fileNameOf(target) };
      }
      return { kind: 'note', href: wikiHref(target) };
    };
    const read = await readMarkdown(file, paths);
    const title = read.meta.title ?? (stemOf(file.path) || 'Untitled');
    const body = appendTags(convertWikiSyntax(withoutTitleHeading(read.body, title), resolve), frontMatterTags(read.data));
    const page = pageNode(file, read, title, body);
    tree.own(withoutExtension(file.path), page.key);
    nodes.push(page);
  }

  for (const node of nodes) {
    const parentKey = tree.parentFor(dirOf(node.sourcePath));
    if (parentKey && parentKey !== node.key) node.parentKey = parentKey;
  }
  const blobs = all.filter((file) => !isMarkdownPath(file.path) && extensionOf(file.path) !== 'csv').map(toPlanFile);
  const ordered = [...nodes].sort((a, b) => (a.sourcePath < b.sourcePath ? -1 : a.sourcePath > b.sourcePath ? 1 : 0));
  return finishPlan('obsidian', rootName, tree.order(ordered), blobs, warnings);
}
