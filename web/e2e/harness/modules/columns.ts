// Mounts the block editor with its menus on an in-memory page holding column layouts, so browser tests look at
// how the columns are drawn and resize them with the mouse.
import { ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { createPageEditor, type PageEditor } from '../../../src/editor/core/create-editor';
import { memoryStorage } from '../../../src/editor/core/editor-context';
import { attachEditorMenus } from '../../../src/editor/menus/editor-menus';
import { allBlocks, pageFragment, writeFragment } from '../../../src/editor/schema';
import { columns, doc, p } from '../../../src/editor/schema/test-notation';
import '../../../src/editor/editor.css';

let editor: PageEditor | null = null;
let detach: (() => void) | null = null;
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
  detach?.();
  editor?.destroy();
  localStorage.clear();
  const ydoc = new Y.Doc();
  writeFragment(pageFragment(ydoc), PAGES[page](), 'storage');
  edits = 0;
  ydoc.on('update', (_update: Uint8Array, origin: unknown) => {
    if (origin === ySyncPluginKey) edits++;
  });
  const root = document.getElementById('root')!;
  root.replaceChildren();
  const host = document.createElement('div');
  host.style.cssText = `width: ${options.width ?? 800}px; margin: 40px 0 0 120px;`;
  root.appendChild(host);
  const result = createPageEditor(host, { doc: ydoc, pageKey: 'columns', storage: memoryStorage(), readOnly: options.readOnly });
  if ('newerContent' in result) throw new Error('newer content');
  editor = result.editor;
  detach = attachEditorMenus(editor.view, {});
}

/** Each block as "type: text", nested ones indented by two spaces per level. */
export function outline(): string[] {
  return allBlocks(editor!.view.state.doc).map(({ block, depth }) => '  '.repeat(depth) + block.type.name + ': ' + block.textContent);
}

/** The stored `width` of every column, in document order. */
export function storedWidths(): (number | null)[] {
  return allBlocks(editor!.view.state.doc)
    .filter(({ block }) => block.type.name === 'column')
    .map(({ block }) => block.attrs.width as number | null);
}

/** How many changes the editor wrote to the collaborative document since mounting. */
export function editCount(): number {
  return edits;
}
