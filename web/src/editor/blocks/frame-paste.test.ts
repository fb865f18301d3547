// @vitest-environment happy-dom
import type { Node as PMNode } from '@tiptap/pm/model';
import { EditorView } from '@tiptap/pm/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { columns, doc, p } from '../schema/test-notation';
import { createEditorState } from '../core/create-editor';
import type { CanvasFrameCallbacks, FrameLinkTarget } from '../core/editor-context';
import { planPaste } from '../core/paste';
import { clipboardInput } from '../core/testing/clipboard-input';
import { stateOf } from '../core/testing/driver';
vi.mock('../../ui/icon-set-data', async () => ({ ICON_SHAPES: (await import('../../ui/testing/icon-shapes')).FEW_ICON_SHAPES }));

Object.defineProperty(document, 'compatMode', { value: 'CSS1Compat', configurable: true });

const LINK = 'https://notes.example.org/w/ws1/p/p1?mode=canvas#canvas:f1';
const frames: CanvasFrameCallbacks = {
  pageId: 'p1',
  render: () => {},
  parseLink: (text) => (text.trim() === LINK ? { pageId: 'p1', frameId: 'f1', title: 'Plan' } : null),
};

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  document.body.replaceChildren();
});

function pasteText(page: PMNode, text: string): PMNode {
  const state = stateOf(page);
  view = new EditorView(document.body.appendChild(document.createElement('div')), { state: createEditorState(state.doc, { callbacks: { canvasFrames: frames } }) });
  view.dispatch(view.state.tr.setSelection(state.selection.map(view.state.doc, view.state.tr.mapping)));
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { files: [], types: ['text/plain'], items: [], getData: (type: string) => (type === 'text/plain' ? text : '') },
  });
  view.dom.dispatchEvent(event);
  return view.state.doc;
}

function blocks(page: PMNode): string[] {
  const names: string[] = [];
  page.descendants((node) => {
    if (node.type.name === 'canvasFrame') names.push(`canvasFrame ${node.attrs.pageId}/${node.attrs.frameId} "${node.attrs.title}"`);
    else if (node.isTextblock) names.push(node.type.name + ': ' + node.textContent);
  });
  return names;
}

describe('a pasted frame link', () => {
  it('becomes a canvas frame block in place of the empty paragraph', () => {
    expect(blocks(pasteText(doc(p('a'), p('|')), LINK))).toEqual(['paragraph: a', 'canvasFrame p1/f1 "Plan"']);
  });

  it('goes after a column layout rather than into a column', () => {
    expect(blocks(pasteText(doc(columns([p('|')], [p('b')])), LINK))).toEqual(['paragraph: ', 'paragraph: b', 'canvasFrame p1/f1 "Plan"']);
  });

  it('stays a link when the host does not recognise it', () => {
    const other = LINK.replace('mode=canvas', 'mode=page');
    expect(blocks(pasteText(doc(p('|')), other))).toEqual(['paragraph: ' + other]);
  });
});

describe('the paste steps for a frame link', () => {
  const frame: FrameLinkTarget = { pageId: 'p1', frameId: 'f1' };
  it.each([
    ['a paste', {}, 'canvas-frame'],
    ['a plain paste', { plain: true }, 'linked-text'],
    ['a paste into a table cell', { inTable: true }, 'linked-text'],
    ['a paste into code', { inCode: true }, 'code-text'],
  ])('%s', (_name, over, kind) => {
    expect(planPaste(clipboardInput({ text: LINK, frame, ...over }))?.kind).toBe(kind);
  });
});
