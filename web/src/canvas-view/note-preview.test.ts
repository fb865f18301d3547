import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { block, container, pageDoc, pageSchema, writeFragment } from '../editor/schema';
import { notePreview } from './note-preview';

const para = (text: string) => block('paragraph', {}, text ? [pageSchema.text(text)] : []);

function fragmentOf(...containers: ReturnType<typeof container>[]) {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment('note:x');
  writeFragment(fragment, pageDoc(containers));
  return fragment;
}

describe('note previews', () => {
  it('lists headings, text and image placeholders in order, children included', () => {
    const fragment = fragmentOf(
      container(block('heading', { level: 2 }, [pageSchema.text('Goals')]), [container(para('nested'))]),
      container(block('image', { src: 'blob:' + 'a'.repeat(64) })),
      container(block('heading', { level: 3 }, [pageSchema.text('Small')])),
      container(para('x'.repeat(300))),
    );
    expect(notePreview(fragment)).toEqual([
      { kind: 'heading', level: 2, text: 'Goals' },
      { kind: 'text', text: 'nested' },
      { kind: 'image' },
      { kind: 'heading', level: 3, text: 'Small' },
      { kind: 'text', text: 'x'.repeat(240) },
    ]);
  });

  it('starts the page note with its title, "Untitled" when empty, and stops at 14 entries', () => {
    const many = fragmentOf(...Array.from({ length: 20 }, (_, i) => container(para(`line ${i}`))));
    const entries = notePreview(many, '');
    expect(entries).toHaveLength(14);
    expect(entries[0]).toEqual({ kind: 'heading', level: 1, text: 'Untitled' });
    expect(entries[13]).toEqual({ kind: 'text', text: 'line 12' });
    expect(notePreview(fragmentOf(container(para('a'))), 'Trip')[0]).toEqual({ kind: 'heading', level: 1, text: 'Trip' });
  });
});
