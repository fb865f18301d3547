// @vitest-environment happy-dom
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { columnPreview } from '../core/column-layout';
import { createEditorState } from '../core/create-editor';
import { columns, doc, p } from '../schema/test-notation';
import { ColumnResize } from './column-resize';
import { COLUMN_ROW } from './drawn-blocks';

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  vi.restoreAllMocks();
});

const rect = (left: number, width: number) => new DOMRect(left, 0, width, 40);

/** Two columns drawn 100 pixels wide with the 56-pixel gap between them, and their resize handle. */
function twoColumns() {
  const start = doc(columns([p('a')], [p('b')]));
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state: createEditorState(start) });
  const resize = new ColumnResize(view);
  const row = view.dom.querySelector<HTMLElement>(COLUMN_ROW)!;
  const [left, right] = Array.from(row.children) as HTMLElement[];
  vi.spyOn(row, 'getBoundingClientRect').mockReturnValue(rect(0, 256));
  vi.spyOn(left, 'getBoundingClientRect').mockReturnValue(rect(0, 100));
  vi.spyOn(right, 'getBoundingClientRect').mockReturnValue(rect(156, 100));
  row.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: 128, clientY: 20 }));
  const handle = document.querySelector<HTMLElement>('.column-resize-handle')!;
  vi.spyOn(handle, 'setPointerCapture').mockImplementation(() => {});
  return { resize, handle, start };
}

describe('the column resize handle', () => {
  it('drops a drag under way when it goes: the stored widths show again and Escape later finds nothing to end', () => {
    const { resize, handle, start } = twoColumns();
    expect(handle.hidden).toBe(false);
    handle.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 128, pointerId: 1 }));
    handle.dispatchEvent(new PointerEvent('pointermove', { clientX: 160, pointerId: 1 }));
    expect(columnPreview(view!.state)).not.toBeNull();
    resize.destroy();
    expect(columnPreview(view!.state)).toBeNull();
    expect(view!.state.doc.eq(start)).toBe(true);
    const dispatch = vi.spyOn(view!, 'dispatch');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(dispatch).not.toHaveBeenCalled();
  });
});
