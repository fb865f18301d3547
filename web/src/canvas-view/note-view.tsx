// A note on the board: a live block editor while it holds one of the editor budget's places, else a preview.
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import type * as Y from 'yjs';
import type { NoteElement } from '../canvas/element';
import type { EditorCallbacks } from '../editor/core/editor-context';
import { PageEditor } from '../editor/page-editor';
import { backgroundTone } from './colors';
import { notePreview } from './note-preview';

export interface NoteViewProps {
  doc: Y.Doc;
  note: NoteElement;
  name: string;
  pageKey: string;
  /** The page's title for the page note's preview; undefined for other notes. */
  pageTitle?: string;
  live: boolean;
  editing: boolean;
  selected: boolean;
  readOnly: boolean;
  callbacks?: EditorCallbacks;
  onHeight(id: string, h: number): void;
}

function NotePreview({ doc, field, pageTitle }: { doc: Y.Doc; field: string; pageTitle?: string }) {
  const fragment = doc.getXmlFragment(field);
  const subscribe = useMemo(
    () => (listener: () => void) => {
      fragment.observeDeep(listener);
      return () => fragment.unobserveDeep(listener);
    },
    [fragment],
  );
  const version = useSyncExternalStore(subscribe, () => fragment.length + ':' + fragment.toString().length);
  const entries = useMemo(() => notePreview(fragment, pageTitle), [fragment, pageTitle, version]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <div data-note-preview="" className="space-y-1 p-3 text-sm">
      {entries.map((entry, i) =>
        entry.kind === 'image' ? (
          <div key={i} className="h-16 rounded bg-neutral-300/60" />
        ) : entry.kind === 'heading' ? (
          <p key={i} className={entry.level === 1 ? 'text-xl font-bold' : entry.level === 2 ? 'text-lg font-semibold' : 'font-semibold'}>
            {entry.text}
          </p>
        ) : (
          <p key={i} className="min-h-[1.25em]">{entry.text}</p>
        ),
      )}
    </div>
  );
}

export function NoteView({ doc, note, name, pageKey, pageTitle, live, editing, selected, readOnly, callbacks, onHeight }: NoteViewProps) {
  const ref = useRef<HTMLDivElement>(null);
  const heightRef = useRef(onHeight);
  heightRef.current = onHeight;
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => heightRef.current(note.id, node.offsetHeight));
    observer.observe(node);
    return () => observer.disconnect();
  }, [note.id]);
  useEffect(() => {
    if (!editing) return;
    const frame = requestAnimationFrame(() => ref.current?.querySelector<HTMLElement>('.page-editor')?.focus());
    return () => cancelAnimationFrame(frame);
  }, [editing, live]);
  return (
    <div
      ref={ref}
      data-element-id={note.id}
      data-element-type="note"
      data-selected={selected ? '' : undefined}
      data-editing={editing ? '' : undefined}
      aria-label={name}
      role="group"
      className="rounded-lg shadow-sm ring-1 ring-black/10"
      style={{
        position: 'absolute',
        left: note.x,
        top: note.y,
        width: note.w,
        minHeight: 40,
        background: backgroundTone(note.color),
        // The board takes the pointer unless the note is being written in.
        pointerEvents: editing ? 'auto' : 'none',
      }}
    >
      {live || editing ? (
        <div className="px-3 py-2">
          <PageEditor doc={doc} fragmentName={note.field} pageKey={pageKey + ':' + note.id} callbacks={callbacks} readOnly={readOnly || !editing} />
        </div>
      ) : (
        <NotePreview doc={doc} field={note.field} pageTitle={pageTitle} />
      )}
    </div>
  );
}
