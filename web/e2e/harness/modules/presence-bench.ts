// The figures of bench/presence.sh: typing into a long page while other people's carets are followed, beside the
// same editor with nobody else there and without a presence, and what sharing one's own caret costs.
import * as Y from 'yjs';
import { TextSelection } from '@tiptap/pm/state';
import { absolutePositionToRelativePosition, ySyncPluginKey } from 'y-prosemirror';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate } from 'y-protocols/awareness';
import { observable } from '../../../src/documents/observable';
import { createPageEditor, type PageEditor } from '../../../src/editor/core/create-editor';
import type { DocPresence } from '../../../src/editor/core/doc-presence';
import { pageSchema, writeFragment } from '../../../src/editor/schema';
import { container, pageDoc, block } from '../../../src/editor/schema/builders';
import '../../../src/editor/editor.css';
import { startKeyTiming } from '../key-timing';

export { benchKeySamples as keySamples } from './editor';

export type PresenceMode = 'none' | 'alone' | 'present';

let editor: PageEditor | null = null;
let ydoc: Y.Doc | null = null;
let awarenesses: Awareness[] = [];

function paragraphs(count: number) {
  const blocks = [];
  for (let i = 0; i < count; i++) blocks.push(container(block('paragraph', {}, [pageSchema.text('Block ' + i + ' the quick brown fox jumps over the lazy dog')])));
  return pageDoc(blocks);
}

function teardown(): void {
  editor?.destroy();
  editor = null;
  awarenesses.forEach((awareness) => awareness.destroy());
  awarenesses = [];
  ydoc?.destroy();
  ydoc = null;
  document.getElementById('bench-mount')?.remove();
}

/**
 * Mounts the page editor on `count` paragraphs with the caret at the end of the last one: without a presence, with
 * a presence nobody else is on, or with another person whose caret sits a few blocks above it (drawn).
 */
export async function mount(count: number, mode: PresenceMode): Promise<void> {
  teardown();
  ydoc = new Y.Doc();
  writeFragment(ydoc.getXmlFragment('content'), paragraphs(count), 'storage');
  const own = new Awareness(ydoc);
  own.setLocalState({ user: { userId: 'me' } });
  awarenesses.push(own);
  const presence: DocPresence | undefined =
    mode === 'none' ? undefined : { awareness: observable<Awareness | null>(own), userId: 'me', people: observable(() => ({ name: 'Other', color: '#0284c7' })) };
  const element = document.createElement('div');
  element.id = 'bench-mount';
  document.body.appendChild(element);
  const result = createPageEditor(element, { doc: ydoc, pageKey: 'bench:presence', presence });
  if ('newerContent' in result) throw new Error('newer content');
  editor = result.editor;
  const view = editor.view;
  if (mode === 'present') {
    const other = new Awareness(new Y.Doc());
    awarenesses.push(other);
    const state = ySyncPluginKey.getState(view.state);
    const at = absolutePositionToRelativePosition(view.state.doc.content.size - 200, state.type, state.binding.mapping);
    other.setLocalState({ user: { userId: 'other' }, cursor: { anchor: at, head: at } });
    applyAwarenessUpdate(own, encodeAwarenessUpdate(other, [other.clientID]), 'remote');
  }
  await new Promise((resolve) => requestAnimationFrame(resolve));
  view.focus();
  const end = view.state.doc.content.size - 3;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
}

export const startKeys = startKeyTiming;

/** What sharing the caret at the end of the mounted page takes: its anchor and head found in the document. */
export function timeCaretShare(rounds: number): number[] {
  const view = editor!.view;
  const state = ySyncPluginKey.getState(view.state);
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    absolutePositionToRelativePosition(view.state.selection.anchor, state.type, state.binding.mapping);
    absolutePositionToRelativePosition(view.state.selection.head, state.type, state.binding.mapping);
    times.push(performance.now() - t0);
  }
  return times;
}

/** Whether the other person's caret is drawn. */
export function remoteCaretShown(): boolean {
  return document.querySelector('[data-remote-cursor="other"]') !== null;
}

export { teardown };
