// Mounts the block editor on an in-memory page holding one Mermaid block, so browser tests watch its pane,
// views and full view, and read what the diagram became.
import { TextSelection } from '@tiptap/pm/state';
import { blk, doc, p } from '../../../src/editor/schema/test-notation';
import { mountMemoryEditor, mountedEditor } from '../memory-editor';

export function mount(code: string, options: { readOnly?: boolean; view?: 'both' | 'diagram' } = {}): void {
  mountMemoryEditor(doc(p('Before'), blk('codeBlock', { language: 'mermaid', view: options.view ?? 'both' }, code), p('After')), {
    pageKey: 'diagrams',
    hostStyle: 'width: 900px; margin: 20px;',
    readOnly: options.readOnly,
    menus: {},
  });
}

/** Waits until the pane leaves its pending state; its state and text. */
export async function settled(timeoutMs = 20000): Promise<{ state: string; text: string }> {
  const start = performance.now();
  for (;;) {
    const pane = document.querySelector<HTMLElement>('.page-editor .diagram-pane');
    const state = pane?.dataset.state ?? 'none';
    if (state !== 'pending' || performance.now() - start > timeoutMs) return { state, text: pane?.textContent ?? '' };
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
}

/** What the shown SVG carries that a directive might have changed: HTML labels and links. */
export function shownSvg(): { foreignObjects: number; links: number; ids: string[] } {
  const svg = document.querySelector('.page-editor .diagram-pane svg');
  return {
    foreignObjects: svg?.getElementsByTagName('foreignObject').length ?? -1,
    links: svg?.querySelectorAll('a').length ?? -1,
    ids: svg ? [svg.id] : [],
  };
}

/** Puts the caret inside the code (`inside`) or into the paragraph before the block. */
export function placeCaret(inside: boolean): void {
  const view = mountedEditor().view;
  let at = 3;
  if (inside) {
    view.state.doc.descendants((node, pos) => {
      if (node.type.name === 'codeBlock') at = pos + 2;
      return node.type.name !== 'codeBlock';
    });
  }
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}
