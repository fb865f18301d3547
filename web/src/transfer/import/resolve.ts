// Links and images of imported pages: to the pages and files the same import created, found by the paths, names,
// titles, aliases and Notion ids the exports of other tools use. Nothing outside is fetched: web addresses stay as
// they are.
import type { ImportOptions, ResolvedLink } from '../../editor/convert';
import { PAGE_SCHEME } from '../../model/page-address';
import { dirOf, extensionOf, fileNameOf, resolveRelative, safeDecode, stemOf } from './import-paths';
import type { ImportWarning } from './plan';
import { WIKI_SCHEME } from './wiki-syntax';

export interface StoredImportFile {
  path: string;
  hash: string;
  name: string;
  size: number;
  mime: string;
}

export interface CreatedIndex {
  pagesByPath: Map<string, string>;
  pagesByStem: Map<string, { id: string; path: string }[]>;
  pagesByAlias: Map<string, string>;
  pagesByNotionId: Map<string, string>;
  filesByPath: Map<string, StoredImportFile>;
  filesByName: Map<string, StoredImportFile[]>;
  databasesByPath: Map<string, string>;
}

export function createdIndex(): CreatedIndex {
  return { pagesByPath: new Map(), pagesByStem: new Map(), pagesByAlias: new Map(), pagesByNotionId: new Map(), filesByPath: new Map(), filesByName: new Map(), databasesByPath: new Map() };
}

const PAGE_EXTENSIONS = new Set(['md', 'markdown', 'html', 'htm']);

function push<T>(map: Map<string, T[]>, key: string, value: T): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

export function indexPage(index: CreatedIndex, id: string, entry: { sourcePath?: string; title: string; aliases?: string[]; notionId?: string }): void {
  const path = entry.sourcePath ?? '';
  if (path) {
    const lower = path.toLowerCase();
    if (!index.pagesByPath.has(lower)) index.pagesByPath.set(lower, id);
    if (PAGE_EXTENSIONS.has(extensionOf(path))) {
      const bare = lower.slice(0, lower.length - extensionOf(path).length - 1);
      if (!index.pagesByPath.has(bare)) index.pagesByPath.set(bare, id);
    }
    push(index.pagesByStem, stemOf(path).toLowerCase(), { id, path });
  }
  if (entry.title) push(index.pagesByStem, entry.title.toLowerCase(), { id, path });
  for (const alias of entry.aliases ?? []) if (!index.pagesByAlias.has(alias.toLowerCase())) index.pagesByAlias.set(alias.toLowerCase(), id);
  if (entry.notionId) index.pagesByNotionId.set(entry.notionId.toLowerCase(), id);
}

export function indexDatabase(index: CreatedIndex, id: string, sourcePath: string): void {
  index.databasesByPath.set(sourcePath.toLowerCase(), id);
}

export function indexFile(index: CreatedIndex, file: StoredImportFile): void {
  index.filesByPath.set(file.path.toLowerCase(), file);
  push(index.filesByName, fileNameOf(file.path).toLowerCase(), file);
}

/** Same folder first, then fewer path segments, shorter path, alphabetical. */
export function bestCandidate<T extends { path: string }>(candidates: readonly T[] | undefined, fromDir: string): T | undefined {
  if (!candidates?.length) return undefined;
  const score = (path: string) => [dirOf(path).toLowerCase() === fromDir.toLowerCase() ? 0 : 1, path.split('/').length, path.length] as const;
  return [...candidates].sort((a, b) => {
    const [x, y] = [score(a.path), score(b.path)];
    for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] - y[i];
    return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
  })[0];
}

const WEB = /^https?:\/\//i;
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp|avif)[;,]/i;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const NOTION_ID = /(?:^|[^0-9a-f])([0-9a-f]{32})(?![0-9a-f])/gi;

function pathPart(target: string): string {
  return safeDecode(target.replace(/[#?].*$/, ''));
}

/** The converter's resolvers for one page at `pagePath`; warnings go to `warn`. */
export function pageResolvers(index: CreatedIndex, pagePath: string, warn: (warning: ImportWarning) => void): ImportOptions {
  const dir = dirOf(pagePath);
  const warning = (code: ImportWarning['code'], message: string) => warn({ path: pagePath, code, message });

  const fileAt = (target: string): StoredImportFile | undefined => {
    const path = pathPart(target);
    if (!path) return undefined;
    for (const candidate of [resolveRelative(dir, path), resolveRelative('', path)]) {
      const found = candidate === null ? undefined : index.filesByPath.get(candidate.toLowerCase());
      if (found) return found;
    }
    return bestCandidate(index.filesByName.get(fileNameOf(path).toLowerCase()), dir);
  };

  const databaseAt = (target: string): string | undefined => {
    const candidate = resolveRelative(dir, pathPart(target));
    return candidate === null ? undefined : index.databasesByPath.get(candidate.toLowerCase());
  };

  const pageAt = (target: string): string | undefined => {
    const path = pathPart(target);
    for (const candidate of [resolveRelative(dir, path), resolveRelative('', path)]) {
      if (candidate === null) continue;
      const lower = candidate.toLowerCase();
      const found = index.pagesByPath.get(lower) ?? index.pagesByPath.get(lower.replace(/\.md$/, ''));
      if (found) return found;
    }
    return undefined;
  };

  const attachment = (file: StoredImportFile): ResolvedLink => ({ kind: 'attachment', src: `blob:${file.hash}`, name: file.name, size: file.size, mime: file.mime });
  const noLink: ResolvedLink = { kind: 'url', url: '' };

  return {
    resolveImage: (src) => {
      if (WEB.test(src)) return undefined;
      if (src.startsWith('data:')) return DATA_IMAGE.test(src) ? undefined : null;
      if (src.startsWith('missing:')) {
        warning('unresolved-image', `Image "${src}" was missing from the export archive.`);
        return null;
      }
      if (SCHEME.test(src)) return null;
      const file = fileAt(src);
      if (file) return { src: `blob:${file.hash}` };
      warning('unresolved-image', `Unresolved image "${src}".`);
      return null;
    },
    resolveLink: (href) => {
      if (!href) return noLink;
      if (href.startsWith(WIKI_SCHEME)) {
        const target = safeDecode(href.slice(WIKI_SCHEME.length));
        const page =
          pageAt(target) ??
          pageAt(target + '.md') ??
          bestCandidate(index.pagesByStem.get(fileNameOf(target).toLowerCase()), dir)?.id ??
          index.pagesByAlias.get(target.toLowerCase());
        if (page) return { kind: 'page', pageId: page };
        const file = fileAt(target);
        if (file) return attachment(file);
        warning('unresolved-link', `Unresolved wikilink "[[${target}]]".`);
        return noLink;
      }
      if (href.startsWith(PAGE_SCHEME)) return undefined;
      if (/^(https?|mailto|tel):/i.test(href)) return { kind: 'url', url: href };
      if (href.startsWith('missing:')) {
        warning('unresolved-link', `Attachment "${href}" was missing from the export archive.`);
        return noLink;
      }
      if (SCHEME.test(href) || href.startsWith('#')) return noLink;
      // The file's own id is the last in the path; the ones before it are its parents'.
      const notion = [...pathPart(href).matchAll(NOTION_ID)].at(-1);
      const page = (notion ? index.pagesByNotionId.get(notion[1].toLowerCase()) : undefined) ?? pageAt(href);
      if (page) return { kind: 'page', pageId: page };
      const database = databaseAt(href);
      if (database) return { kind: 'database', databaseId: database };
      const file = fileAt(href);
      if (file) return attachment(file);
      warning('unresolved-link', `Unresolved link "${href}".`);
      return noLink;
    },
  };
}
