// The figures of bench/rich-blocks.sh: a long code block mounted until highlighted and typed into, beside the
// highlighter alone on the same text; a page of equations mounted until all are drawn, beside KaTeX alone.
import hljs from 'highlight.js/lib/core';
import typescript from 'highlight.js/lib/languages/typescript';
import { TextSelection } from '@tiptap/pm/state';
import { code, doc, equation, math, p } from '../../../src/editor/schema/test-notation';
import { loadGrammar, PRELOADED_GRAMMARS } from '../../../src/editor/blocks/highlight';
import { loadKatex } from '../../../src/editor/blocks/equations';
import { mountMemoryEditor, mountedEditor } from '../memory-editor';
import { keyTimings, startKeyTiming } from '../key-timing';

const frame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));

/** A TypeScript text of `lines` short lines, under the highlighting limit. */
export function codeText(lines: number): string {
  return Array.from({ length: lines }, (_, i) => `let a = ${i % 10};`).join('\n');
}

const mountStyle = 'width: 900px; margin: 20px;';

/** Mounts a page holding one code block of `lines` lines; the time until its tokens are drawn. */
export async function mountCode(lines: number, language: string | null = 'typescript'): Promise<number> {
  // Grammars come from their own chunks; loading them once is not what a mount costs later.
  await Promise.all(PRELOADED_GRAMMARS.map(loadGrammar));
  const t0 = performance.now();
  mountMemoryEditor(doc(p('Intro'), code(language, codeText(lines))), { pageKey: 'bench', hostStyle: mountStyle, menus: {} });
  for (;;) {
    const now = await frame();
    if (language === null || document.querySelector('.page-editor .hljs-keyword')) return now - t0;
  }
}

/** The highlighter alone on the same text: milliseconds per run. */
export function highlighterAlone(lines: number, runs: number): number[] {
  const alone = hljs.newInstance();
  alone.registerLanguage('typescript', typescript);
  const text = codeText(lines);
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    alone.highlight(text, { language: 'typescript', ignoreIllegals: true });
    times.push(performance.now() - t0);
  }
  return times;
}

/** Puts the caret in the middle of the mounted code block. */
export function caretInCode(): void {
  const view = mountedEditor().view;
  let at = 0;
  view.state.doc.descendants((node, pos) => {
    if (node.type.name === 'codeBlock') at = pos + 1 + Math.floor(node.content.size / 2);
    return at === 0;
  });
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
}

export const startKeys = startKeyTiming;
export const keyCount = (): number => keyTimings().length;
export const keyTimes = keyTimings;

export const equationSource = (i: number): string => `\\frac{a_${i}}{b^${i % 7}} + \\sqrt{x_${i}} = \\sum_{k=0}^{${i}} k^2`;

/** Mounts a page of `count` equations (every other one inline); the time until all are drawn. */
export async function mountEquations(count: number): Promise<number> {
  await loadKatex();
  const blocks = Array.from({ length: count }, (_, i) => (i % 2 === 0 ? equation(equationSource(i)) : p('where ', math(equationSource(i)))));
  const t0 = performance.now();
  mountMemoryEditor(doc(...blocks), { pageKey: 'bench', hostStyle: mountStyle, menus: {} });
  for (;;) {
    const now = await frame();
    if (document.querySelectorAll('.page-editor .equation-view[data-state="ready"]').length >= count) return now - t0;
  }
}

/** KaTeX alone drawing the same sources into detached elements, until the frame after. */
export async function katexAlone(count: number): Promise<number> {
  const katex = await loadKatex();
  const host = document.createElement('div');
  document.getElementById('root')!.replaceChildren(host);
  const t0 = performance.now();
  for (let i = 0; i < count; i++) {
    const target = document.createElement(i % 2 === 0 ? 'div' : 'span');
    katex.render(equationSource(i), target, { displayMode: i % 2 === 0, throwOnError: true, strict: 'ignore', output: 'htmlAndMathml', trust: false });
    host.appendChild(target);
  }
  return (await frame()) - t0;
}
