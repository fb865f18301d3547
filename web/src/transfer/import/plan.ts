// An import plan: everything an import would create, built from the picked files before anything is written, so a
// person can review it first.
import type { ImportFile } from '../zip-reader';
import type { NumberFormat, PropertyType, StatusGroup } from '../../databases/layout';
import type { ColorName } from '../../editor/schema/colors';
import type { CanvasElementType, CanvasEnd } from '../../canvas/element';

export type ImportSource = 'markdown' | 'obsidian' | 'notion' | 'affine';

export type WarningCode =
  | 'oversized-file'
  | 'clamped-table'
  | 'skipped-file'
  | 'unresolved-link'
  | 'unresolved-image'
  | 'truncated-database'
  | 'unsupported-format'
  | 'invalid-frontmatter'
  | 'skipped-content'
  | 'downgraded-content'
  | 'missing-file'
  | 'journal-taken'
  | 'multi-folder';

export interface ImportWarning {
  path?: string;
  code: WarningCode;
  message: string;
}

export interface PlanFolder {
  kind: 'folder';
  key: string;
  parentKey?: string;
  title: string;
  sourcePath: string;
  icon?: string;
  notionId?: string;
}

export interface PlanPage {
  kind: 'page';
  key: string;
  parentKey?: string;
  title: string;
  format: 'markdown' | 'html' | 'json';
  content: string;
  sourcePath: string;
  createdAt?: number;
  updatedAt?: number;
  journalDate?: string;
  journalDay?: string;
  icon?: string;
  coverSourcePath?: string;
  coverUrl?: string;
  aliases?: string[];
  notionId?: string;
  mode?: 'canvas';
  canvas?: PlanCanvas;
}

/**
 * A planned canvas element: the canvas model's fields, less the id, order and stamps the executor gives. Attached
 * connector ends name other elements by their keys; the page note's key is the page note's id.
 */
export interface PlanCanvasElement {
  key: string;
  fields: { type: CanvasElementType; from?: CanvasEnd; to?: CanvasEnd } & Record<string, unknown>;
  /** A note's text, in the page's format. */
  note?: string;
  /** A note also shown in page mode: its place among those. */
  pageOrder?: number;
  /** The plan file whose stored copy is the element's source. */
  file?: string;
}

/** Elements from the bottom up; without a page note one is placed where the board has room. */
export interface PlanCanvas {
  elements: PlanCanvasElement[];
}

export interface PlanOption {
  name: string;
  color: ColorName;
  group?: StatusGroup;
}

export interface PlanProperty {
  name: string;
  type: PropertyType;
  numberConfig?: { format: NumberFormat; currency?: string };
  options?: PlanOption[];
}

/** A planned cell: text, number, checkbox, a date, option names. */
export type PlanCell = string | number | boolean | string[] | { start: string; end?: string };

export interface PlanRow {
  key: string;
  title: string;
  /** Property index -> value. */
  cells: Record<number, PlanCell>;
  sourcePath?: string;
  createdAt?: number;
  updatedAt?: number;
  aliases?: string[];
  notionId?: string;
  body?: { format: 'markdown' | 'html'; content: string; sourcePath: string };
}

export interface PlanDatabase {
  kind: 'database';
  key: string;
  parentKey?: string;
  title: string;
  sourcePath: string;
  notionId?: string;
  properties: PlanProperty[];
  rows: PlanRow[];
}

export type PlanNode = PlanFolder | PlanPage | PlanDatabase;

export interface PlanFile {
  sourcePath: string;
  fileName: string;
  size: number;
  bytes(): Promise<Uint8Array>;
  key?: string;
}

export interface PlanSummary {
  folders: number;
  pages: number;
  databases: number;
  rows: number;
  canvases: number;
  files: number;
  totalFileBytes: number;
  warnings: number;
}

export interface ImportPlan {
  source: ImportSource;
  rootName: string;
  nodes: PlanNode[];
  blobs: PlanFile[];
  warnings: ImportWarning[];
  summary: PlanSummary;
  pageTitles?: string[];
  favoriteKeys?: string[];
}

export const MAX_IMPORT_COLUMNS = 100;
export const MAX_IMPORT_ROWS = 5000;
export const MAX_CELL_TEXT = 10000;
export const MAX_IMPORT_FILE_BYTES = 52428800;

export function summarize(nodes: PlanNode[], blobs: PlanFile[], warnings: ImportWarning[]): PlanSummary {
  const summary: PlanSummary = { folders: 0, pages: 0, databases: 0, rows: 0, canvases: 0, files: blobs.length, totalFileBytes: 0, warnings: warnings.length };
  for (const node of nodes) {
    if (node.kind === 'folder') summary.folders += 1;
    else if (node.kind === 'page') {
      summary.pages += 1;
      if (node.mode === 'canvas' || node.canvas) summary.canvases += 1;
    } else {
      summary.databases += 1;
      summary.rows += node.rows.length;
    }
  }
  for (const blob of blobs) summary.totalFileBytes += blob.size;
  return summary;
}

export function finishPlan(source: ImportSource, rootName: string, nodes: PlanNode[], blobs: PlanFile[], warnings: ImportWarning[]): ImportPlan {
  return { source, rootName, nodes, blobs, warnings, summary: summarize(nodes, blobs, warnings) };
}

export type { ImportFile };
