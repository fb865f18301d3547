// Mounts the block editor on an in-memory page holding code blocks or equations, so browser tests look at their
// views, toolbars and popovers and read back what the document holds.
import { blk, code, doc, equation, math, p } from '../../../src/editor/schema/test-notation';
import { allBlocks } from '../../../src/editor/schema';
import { mountMemoryEditor, mountedEditor, outlineOf } from '../memory-editor';

const PAGES = {
  equations: () => doc(p('Before ', math('x'), ' after'), equation('a^2'), p('End')),
  code: () => doc(p('Intro'), code('TS ', 'const answer: number = 42;'), code('brainfuck', '+[->+<]')),
  empty: () => doc(p('')),
  // A canvas frame far below the first screen (under the count of blocks drawn at once).
  frames: () => doc(...Array.from({ length: 120 }, (_, i) => p(`Line ${i} `.repeat(40))), blk('canvasFrame', { frameId: 'f1', pageId: 'c1', title: 'Frame' })),
};

const rendered: string[] = [];

export function mount(page: keyof typeof PAGES, options: { readOnly?: boolean; frames?: boolean } = {}): void {
  rendered.length = 0;
  const canvasFrames = options.frames
    ? {
        render(element: HTMLElement, props: { frameId: string; editable: boolean }) {
          rendered.push(props.frameId);
          element.textContent = `Frame ${props.frameId}`;
        },
      }
    : undefined;
  mountMemoryEditor(PAGES[page](), {
    pageKey: 'blocks',
    hostStyle: 'width: 720px; margin: 40px 0 0 120px;',
    readOnly: options.readOnly,
    menus: {},
    callbacks: { canvasFrames },
  });
}

/** The frames the host was asked to draw, in order. */
export function renderedFrames(): string[] {
  return rendered;
}

export function outline(): string[] {
  return outlineOf(mountedEditor().view.state.doc);
}

/** The LaTeX of every equation, block or inline, in document order. */
export function latexes(): string[] {
  const out: string[] = [];
  mountedEditor().view.state.doc.descendants((node) => {
    if (node.type.name === 'equation' || node.type.name === 'inlineEquation') out.push(String(node.attrs.latex));
    return true;
  });
  return out;
}

export function languages(): (string | null)[] {
  return allBlocks(mountedEditor().view.state.doc)
    .filter(({ block }) => block.type.name === 'codeBlock')
    .map(({ block }) => block.attrs.language as string | null);
}

export function focusEnd(): void {
  const view = mountedEditor().view;
  view.focus();
}
