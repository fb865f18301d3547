// Mounts the block editor with its menus on an in-memory page holding column layouts, so browser tests look at
// how the columns are drawn and resize them with the mouse.
import { ySyncPluginKey } from 'y-prosemirror';
import { allBlocks } from '../../../src/editor/schema';
import { columns, doc, p } from '../../../src/editor/schema/test-notation';
import { mountMemoryEditor, mountedEditor, outlineOf } from '../memory-editor';

let edits = 0;

const PAGES = {
  // Two columns of one line each.
  two: () => doc(p('Intro'), columns([p('Left')], [p('Right')]), p('After')),
  // A short first column, a long middle one, and a last one ending in an empty paragraph.
  uneven: () =>
    doc(
      columns(
        { width: 2, blocks: [p('One')] },
        { width: null, blocks: [p('Two'), p('Two more'), p('Two again'), p('Two last')] },
        { width: 1, blocks: [p('Three'), p()] },
      ),
    ),
  // A short column beside a long one, and a block outside the layout to drag in.
  beside: () => doc(columns([p('One')], [p('Two'), p('Two more'), p('Two again')]), p('Loose')),
};

export function mount(page: keyof typeof PAGES, options: { readOnly?: boolean; width?: number } = {}): void {
  const ydoc = mountMemoryEditor(PAGES[page](), {
    pageKey: 'columns',
    hostStyle: `width: ${options.width ?? 800}px; margin: 40px 0 0 120px;`,
    readOnly: options.readOnly,
    menus: {},
  });
  edits = 0;
  ydoc.on('update', (_update: Uint8Array, origin: unknown) => {
    if (origin === ySyncPluginKey) edits++;
  });
}

/** Each block as "type: text", nested ones indented by two spaces per level. */
export function outline(): string[] {
  return outlineOf(mountedEditor().view.state.doc);
}

/** The stored `width` of every column, in document order. */
export function storedWidths(): (number | null)[] {
  return allBlocks(mountedEditor().view.state.doc)
    .filter(({ block }) => block.type.name === 'column')
    .map(({ block }) => block.attrs.width as number | null);
}

/** How many changes the editor wrote to the collaborative document since mounting. */
export function editCount(): number {
  return edits;
}
