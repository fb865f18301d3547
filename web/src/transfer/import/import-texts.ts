// What the import dialog says: the labels warnings are grouped under, the phases, and the closing notice.
import type { ImportPhase, ImportResult } from './execute-plan';
import type { ImportSource, WarningCode } from './plan';

export const WARNING_LABELS: Readonly<Record<WarningCode, string>> = {
  'oversized-file': 'Files over the size limit',
  'clamped-table': 'Tables cut to size',
  'skipped-file': 'Files skipped',
  'unresolved-link': 'Links not found',
  'unresolved-image': 'Images not found',
  'truncated-database': 'Databases cut to size',
  'unsupported-format': 'Unsupported files',
  'invalid-frontmatter': 'Unreadable page properties',
  'skipped-content': 'Left out',
  'downgraded-content': 'Simplified',
  'missing-file': 'Missing',
  'journal-taken': 'Journal days already taken',
  'multi-folder': 'Pages in several folders',
};

export const PHASE_TEXT: Readonly<Record<ImportPhase, string>> = {
  structure: 'Creating folders and databases',
  blobs: 'Saving attached files',
  pages: 'Importing page content',
};

export const IMPORT_SOURCES: ReadonlyArray<{ source: ImportSource; label: string; hint: string }> = [
  { source: 'obsidian', label: 'Obsidian', hint: 'Pick your vault folder or a ZIP of it. Wikilinks, embeds, and tags carry over.' },
  {
    source: 'notion',
    label: 'Notion',
    hint: "In Notion, use Export → Markdown & CSV (include subpages) and pick the ZIP. Notion's Markdown export flattens column layouts; to keep them, export as HTML.",
  },
  { source: 'affine', label: 'AFFiNE', hint: 'Export pages as Markdown or HTML from AFFiNE and pick the files or ZIP.' },
  { source: 'markdown', label: 'Markdown / CSV', hint: 'Pick .md, .csv, or .zip files, including a previous Norvane export.' },
];

export const IMPORT_ACCEPT = '.zip,.md,.markdown,.csv,.html,.htm,image/*,application/pdf,audio/*,video/*';

const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "2 pages, 1 database, 3 files", or "notes" when nothing was made. */
export function importedWhat(result: Pick<ImportResult, 'pages' | 'databases' | 'files'>): string {
  const parts: string[] = [];
  if (result.pages) parts.push(count(result.pages, 'page', 'pages'));
  if (result.databases) parts.push(count(result.databases, 'database', 'databases'));
  if (result.files) parts.push(count(result.files, 'file', 'files'));
  return parts.length ? parts.join(', ') : 'notes';
}

export function importNotice(result: ImportResult): { title: string; description?: string } {
  const what = importedWhat(result);
  if (result.cancelled) return { title: 'Import cancelled', description: `Imported ${what} before stopping.` };
  const warnings = result.warnings.length;
  if (warnings) return { title: `Imported ${what}`, description: count(warnings, 'warning.', 'warnings.') };
  return { title: `Imported ${what}` };
}

/** Warnings grouped by code in the order of the labels. */
export function groupWarnings<T extends { code: WarningCode }>(warnings: readonly T[]): { code: WarningCode; label: string; items: T[] }[] {
  return (Object.keys(WARNING_LABELS) as WarningCode[])
    .map((code) => ({ code, label: WARNING_LABELS[code], items: warnings.filter((warning) => warning.code === code) }))
    .filter((group) => group.items.length > 0);
}
