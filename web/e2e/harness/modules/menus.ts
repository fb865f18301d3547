// Mounts the block editor with its menus on an in-memory page, so browser tests use the slash menu, the selection
// toolbar and the block handle with the keyboard and the mouse.
import type { EditorMenusOptions } from '../../../src/editor/menus/editor-menus';
import { a, columns, doc, file, p } from '../../../src/editor/schema/test-notation';
import { mountMemoryEditor, mountedEditor, outlineOf } from '../memory-editor';

const TEST_PAGES = [
  { id: 'page-roadmap', title: 'Roadmap', path: [] },
  { id: 'page-notes', title: 'Meeting notes', path: ['Team'] },
];
const created: string[] = [];
const notices: string[] = [];

export function noticeLog(): string[] {
  return notices;
}

/** Inline atoms of the page as "type:value". */
export function inlineAtoms(): string[] {
  const out: string[] = [];
  mountedEditor().view.state.doc.descendants((node) => {
    if (node.type.name === 'pageMention') out.push('pageMention:' + node.attrs.pageId);
    if (node.type.name === 'dateMention') out.push('dateMention:' + node.attrs.date);
    if (node.type.name === 'pageLink') out.push('pageLink:' + node.attrs.pageId);
    if (node.type.name === 'inlineEquation') out.push('inlineEquation:' + node.attrs.latex);
  });
  return out;
}

export function createdPages(): string[] {
  return created;
}

const PAGES = {
  empty: () => doc(p()),
  paragraphs: () => doc(p('Alpha'), p('Bravo'), p('Charlie')),
  attachment: () => doc(p('Before'), file({ src: 'blob:' + 'a'.repeat(64), name: 'report.pdf' })),
  link: () => doc(p('See ', a('https://old.example/', 'the guide'), ' today')),
  fiveColumns: () => doc(columns([p('One')], [p('Two')], [p('Three')], [p('Four')], [p('Five')]), p('Loose')),
};

/** While set, a page made from the selection waits for `releasePage` before it answers. */
let heldPage: { release: () => void } | null = null;

export function releasePage(): void {
  heldPage?.release();
  heldPage = null;
}

export function mount(page: keyof typeof PAGES, options: { touch?: boolean; holdPages?: boolean } = {}): void {
  heldPage = null;
  const menus: EditorMenusOptions = {
    pages: {
      search: async (query) => TEST_PAGES.filter((page) => page.title.toLowerCase().includes(query.trim().toLowerCase())),
      createPage: async (title) => {
        created.push(title);
        return 'new-page-' + created.length;
      },
    },
    coarsePointer: () => Boolean(options.touch),
    onNotice: (text) => void notices.push(text),
    ai: { state: () => ({ available: false, reason: 'AI is turned off in Settings' }), open: () => void notices.push('ai') },
    turnIntoPage: async (title, blocks) => {
      if (options.holdPages) await new Promise<void>((release) => (heldPage = { release }));
      created.push(`${title} (${blocks.length} blocks)`);
      return 'page-from-selection';
    },
    // A Tuesday.
    today: () => new Date(2026, 11, 8, 10),
  };
  mountMemoryEditor(PAGES[page](), { pageKey: 'menus', hostStyle: 'max-width: 640px; margin: 40px 0 0 120px;', menus });
}

/** A change made elsewhere while a person works: a paragraph put first on the page. */
export function insertFirst(text: string): void {
  const { view } = mountedEditor();
  view.dispatch(view.state.tr.insert(1, doc(p(text)).child(0).child(0)));
}

/** A change made elsewhere: text added at the end of the block holding `text`. */
export function appendTo(text: string, added: string): void {
  const { view } = mountedEditor();
  let end = -1;
  view.state.doc.descendants((node, pos) => {
    if (end < 0 && node.isTextblock && node.textContent === text) end = pos + node.nodeSize - 1;
  });
  view.dispatch(view.state.tr.insertText(added, end));
}

/** Each block as "type: text", nested ones indented by two spaces per level. */
export function outline(): string[] {
  return outlineOf(mountedEditor().view.state.doc);
}

/** The marks on the first text run holding `text`. */
export function marksOf(text: string): string[] {
  let marks: string[] = [];
  mountedEditor().view.state.doc.descendants((node) => {
    if (node.isText && node.text?.includes(text) && marks.length === 0) marks = node.marks.map((mark) => mark.type.name);
  });
  return marks;
}

/** Every linked text run as "text -> address". */
export function links(): string[] {
  const out: string[] = [];
  mountedEditor().view.state.doc.descendants((node) => {
    const link = node.marks.find((mark) => mark.type.name === 'link');
    if (node.isText && link) out.push(`${node.text} -> ${link.attrs.href}`);
  });
  return out;
}

export function selectionParent(): string {
  return mountedEditor().view.state.selection.$from.parent.type.name;
}

export function selectionRange(): [number, number] {
  const { from, to } = mountedEditor().view.state.selection;
  return [from, to];
}
