// Mounts the block editor on an in-memory page holding a table, so browser tests use its grips, bars, menus and
// column borders with the mouse, and read back the cells and stored widths.
import { table } from '../../../src/editor/schema/test-notation';
import { doc, p } from '../../../src/editor/schema/test-notation';
import { firstTable } from '../../../src/editor/tables/testing/table-states';
import { mountMemoryEditor, mountedEditor } from '../memory-editor';

const notices: string[] = [];

/** A page with a paragraph, a table of `rows` (cell texts) and a paragraph after it. */
export function mount(rows: string[][]): void {
  notices.length = 0;
  mountMemoryEditor(doc(p('Before'), table({ headerRow: false }, rows), p('After')), {
    pageKey: 'tables',
    hostStyle: 'width: 720px; margin: 60px 0 0 120px;',
    menus: {},
    callbacks: { onNotice: (text) => void notices.push(text) },
  });
}

export function cells(): string[][] {
  const rows: string[][] = [];
  firstTable(mountedEditor().view.state.doc).table.forEach((row) => {
    const texts: string[] = [];
    row.forEach((cell) => texts.push(cell.textContent));
    rows.push(texts);
  });
  return rows;
}

/** The stored width of each cell of the first row (null when none). */
export function storedWidths(): (number | null)[] {
  const widths: (number | null)[] = [];
  firstTable(mountedEditor().view.state.doc).table.child(0).forEach((cell) => {
    const colwidth = cell.attrs.colwidth as number[] | null;
    for (let i = 0; i < (cell.attrs.colspan as number); i++) widths.push(colwidth?.[i] ?? null);
  });
  return widths;
}

export function noticeLog(): string[] {
  return notices;
}

export function focusEditor(): void {
  mountedEditor().view.focus();
}
