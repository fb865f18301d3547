// A page's own properties read from its front matter: what an export of ours writes, and what other tools commonly
// write for the same things.
import { resolveRelative, safeDecode } from './import-paths';

export interface PageMeta {
  title?: string;
  createdAt?: number;
  updatedAt?: number;
  journalDate?: string;
  icon?: string;
  coverUrl?: string;
  coverSourcePath?: string;
  aliases?: string[];
}

export const LOCAL_BLOB = 'local-blob:';
const DAY = /^\d{4}-\d{2}-\d{2}$/;

function time(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? value : undefined;
  if (typeof value !== 'string' || !value.trim()) return undefined;
  const ms = Date.parse(value.trim());
  return Number.isFinite(ms) ? ms : undefined;
}

function first(data: Record<string, unknown>, keys: string[]): unknown {
  for (const key of keys) if (Object.hasOwn(data, key)) return data[key];
  return undefined;
}

/** A file of the import named relative to the page's folder or from the root, without regard to case. */
export function findImportFile(reference: string, pageFolder: string, files: ReadonlyMap<string, string>): string | undefined {
  const decoded = safeDecode(reference.trim());
  for (const candidate of [resolveRelative(pageFolder, decoded), resolveRelative('', decoded)]) {
    if (candidate === null) continue;
    const found = files.get(candidate.toLowerCase());
    if (found) return found;
  }
  return undefined;
}

/** `files` maps lower-case paths to the paths as imported. */
export function pageMetaFromFrontMatter(data: Record<string, unknown>, pageFolder: string, files: ReadonlyMap<string, string>): PageMeta {
  const meta: PageMeta = {};
  if (typeof data.title === 'string' && data.title.trim()) meta.title = data.title.trim();
  const created = time(first(data, ['created', 'createdAt', 'created_at']));
  if (created !== undefined) meta.createdAt = created;
  const updated = time(first(data, ['updated', 'updatedAt', 'updated_at']));
  if (updated !== undefined) meta.updatedAt = updated;
  if (typeof data.journal === 'string' && DAY.test(data.journal)) meta.journalDate = data.journal;
  const icon = data.icon;
  if (typeof icon === 'string' && icon.trim() && !icon.startsWith('missing:')) {
    const file = findImportFile(icon, pageFolder, files);
    meta.icon = file ? LOCAL_BLOB + file : icon.trim();
  }
  const cover = data.cover;
  if (typeof cover === 'string' && cover.trim() && !cover.startsWith('missing:')) {
    if (/^https?:\/\//i.test(cover.trim())) meta.coverUrl = cover.trim();
    else {
      const file = findImportFile(cover, pageFolder, files);
      if (file) meta.coverSourcePath = file;
    }
  }
  const aliases = first(data, ['aliases', 'alias']);
  const list = Array.isArray(aliases) ? aliases : typeof aliases === 'string' ? [aliases] : [];
  const kept = list.map((alias) => String(alias).trim()).filter(Boolean);
  if (kept.length) meta.aliases = kept;
  return meta;
}

