// `columnsView`: a layout's columns stand side by side, each as wide as its share of the row. The stylesheet
// draws the row; this plugin gives every column its share as the custom property "--column-share" on the
// column's container. While a column handle is dragged, the widths shown may differ from the stored ones: the
// preview lives in this plugin's state, never in the document or the undo history.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { columnShares, onlyTextChanged } from '../schema';
import { blockOf, childGroupOf, forEachBlock } from '../schema/walk';
import type { EditorExtension } from './extensions';

export type ColumnWidths = readonly (number | null)[];

/** Widths shown in place of the stored ones of the layout container at `layout`. */
export interface ColumnPreview {
  layout: number;
  widths: ColumnWidths;
}

interface LayoutState {
  decorations: DecorationSet;
  preview: ColumnPreview | null;
}

interface ColumnSpec {
  share: number;
}

export const columnLayoutKey = new PluginKey<LayoutState>('columnLayout');

export interface LayoutColumns {
  /** Each column container's position, in order. */
  positions: number[];
  /** Each column container. */
  nodes: PMNode[];
  /** Each column's stored width. */
  widths: (number | null)[];
}

/** The columns of the layout container at `layout`, or null when there is no layout there. */
export function layoutColumns(doc: PMNode, layout: number): LayoutColumns | null {
  const node = doc.nodeAt(layout);
  if (!node || node.type.name !== 'blockContainer' || blockOf(node).type.name !== 'columnList') return null;
  const group = childGroupOf(node);
  if (!group) return null;
  const columns: LayoutColumns = { positions: [], nodes: [], widths: [] };
  let pos = layout + 1 + blockOf(node).nodeSize + 1;
  group.forEach((column) => {
    columns.positions.push(pos);
    columns.nodes.push(column);
    columns.widths.push(blockOf(column).attrs.width as number | null);
    pos += column.nodeSize;
  });
  return columns;
}

function layoutDecorations(columns: LayoutColumns, widths: ColumnWidths): Decoration[] {
  const shares = columnShares(widths);
  return columns.positions.map((at, index) => {
    const spec: ColumnSpec = { share: shares[index] };
    return Decoration.node(at, at + columns.nodes[index].nodeSize, { style: `--column-share: ${spec.share}` }, spec);
  });
}

function build(doc: PMNode, preview: ColumnPreview | null): DecorationSet {
  const decorations: Decoration[] = [];
  forEachBlock(doc, ({ block, pos }) => {
    if (block.type.name !== 'columnList') return;
    const columns = layoutColumns(doc, pos);
    if (columns) decorations.push(...layoutDecorations(columns, preview?.layout === pos ? preview.widths : columns.widths));
  });
  return DecorationSet.create(doc, decorations);
}

/** The preview still standing after `tr`: dropped when its layout went or changed its number of columns. */
function mapPreview(preview: ColumnPreview | null, tr: Transaction): ColumnPreview | null {
  if (!preview || !tr.docChanged) return preview;
  const mapped = tr.mapping.mapResult(preview.layout, 1);
  const columns = mapped.deleted ? null : layoutColumns(tr.doc, mapped.pos);
  return columns?.widths.length === preview.widths.length ? { layout: mapped.pos, widths: preview.widths } : null;
}

export function columnLayoutPlugin(): Plugin<LayoutState> {
  return new Plugin<LayoutState>({
    key: columnLayoutKey,
    state: {
      init: (_config, state) => ({ decorations: build(state.doc, null), preview: null }),
      apply: (tr, value, _old, state) => {
        const meta = tr.getMeta(columnLayoutKey) as { preview: ColumnPreview | null } | undefined;
        const preview = meta ? meta.preview : mapPreview(value.preview, tr);
        if (!meta && (!tr.docChanged || onlyTextChanged(tr))) {
          return { decorations: value.decorations.map(tr.mapping, tr.doc), preview };
        }
        return { decorations: build(state.doc, preview), preview };
      },
    },
    props: { decorations: (state) => columnLayoutKey.getState(state)?.decorations },
  });
}

/**
 * Shows the preview's widths for its layout until the preview is cleared with null. Changes nothing else, so it
 * can ride on the transaction that stores the widths at the end.
 */
export function previewColumnWidths(tr: Transaction, preview: ColumnPreview | null): Transaction {
  return tr.setMeta(columnLayoutKey, { preview });
}

export function columnPreview(state: EditorState): ColumnPreview | null {
  return columnLayoutKey.getState(state)?.preview ?? null;
}

/** The share each drawn column takes of its row, in document order. */
export function shownShares(state: EditorState): number[] {
  const set = columnLayoutKey.getState(state)?.decorations;
  return (set?.find() ?? []).map((deco) => (deco.spec as ColumnSpec).share);
}

export const columnsView: EditorExtension = { name: 'columnsView', plugins: () => [columnLayoutPlugin()] };
