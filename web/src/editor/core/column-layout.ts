// `columnLayout`: a layout's columns stand side by side, each as wide as its share of the row. The stylesheet
// draws the row; this plugin gives every column its share as the custom property "--column-share" on the
// column's container. While a column handle is dragged, the widths shown may differ from the stored ones: the
// preview lives in this plugin's state, never in the document or the undo history.

import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';
import { columnShares } from '../schema';
import { blockOf, forEachBlock } from '../schema/walk';
import type { EditorExtension } from './extensions';
import { onlyTextChanged } from './text-only';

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

/** The stored widths of the columns of the layout container `layout`, in order. */
export function storedWidths(layout: PMNode): (number | null)[] {
  const widths: (number | null)[] = [];
  if (layout.childCount > 1) layout.child(1).forEach((column) => void widths.push(blockOf(column).attrs.width as number | null));
  return widths;
}

function layoutDecorations(layout: PMNode, pos: number, widths: ColumnWidths): Decoration[] {
  const out: Decoration[] = [];
  if (layout.childCount < 2) return out;
  const shares = columnShares(widths);
  let at = pos + 1 + blockOf(layout).nodeSize + 1;
  layout.child(1).forEach((column, _offset, index) => {
    const share = shares[index];
    const spec: ColumnSpec = { share };
    out.push(Decoration.node(at, at + column.nodeSize, { style: `--column-share: ${share}` }, spec));
    at += column.nodeSize;
  });
  return out;
}

function build(doc: PMNode, preview: ColumnPreview | null): DecorationSet {
  const decorations: Decoration[] = [];
  forEachBlock(doc, ({ container, block, pos }) => {
    if (block.type.name !== 'columnList') return;
    const widths = preview?.layout === pos ? preview.widths : storedWidths(container);
    decorations.push(...layoutDecorations(container, pos, widths));
  });
  return DecorationSet.create(doc, decorations);
}

/** The preview still standing after `tr`: dropped when its layout went or changed its number of columns. */
function mapPreview(preview: ColumnPreview | null, tr: Transaction): ColumnPreview | null {
  if (!preview || !tr.docChanged) return preview;
  const mapped = tr.mapping.mapResult(preview.layout, 1);
  const layout = mapped.deleted ? null : tr.doc.nodeAt(mapped.pos);
  if (!layout || layout.type.name !== 'blockContainer' || blockOf(layout).type.name !== 'columnList') return null;
  return storedWidths(layout).length === preview.widths.length ? { layout: mapped.pos, widths: preview.widths } : null;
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

export const columnLayout: EditorExtension = { name: 'columnLayout', plugins: () => [columnLayoutPlugin()] };
