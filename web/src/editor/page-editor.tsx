// The block editor as a React component, bound to one fragment of a page document. The editor is created once
// per document and fragment; a fragment holding content of a newer version shows the notice instead.

import { useEffect, useMemo, useRef, useState } from 'react';
import type * as Y from 'yjs';
import { PAGE_FRAGMENT } from '../model/fragment';
import { NEWER_VERSION_BODY, NEWER_VERSION_TITLE } from './schema';
import { createPageEditor, type PageEditor as EditorInstance } from './core/create-editor';
import type { EditorCallbacks } from './core/editor-context';
import type { DocPresence } from './core/doc-presence';
import { attachEditorMenus, type EditorMenusOptions } from './menus/editor-menus';
import { useActivityPlayer } from '../workspaces/activity/activity-provider';
import { blockHighlighter } from './core/activity-marks';
import './editor.css';

export interface PageEditorProps {
  doc: Y.Doc;
  fragmentName?: string;
  pageKey: string;
  callbacks?: EditorCallbacks;
  readOnly?: boolean;
  /** Other people on the document; read when the editor is made, and it follows the awareness itself. */
  presence?: DocPresence;
  /** Given the editor once it is mounted, null when it goes. */
  onEditor?: (editor: EditorInstance | null) => void;
}

export function NewerVersionNotice() {
  return (
    <div role="status" data-notice="newer-version" className="rounded border border-current/20 p-4">
      <p className="font-semibold">{NEWER_VERSION_TITLE}</p>
      <p className="text-sm opacity-80">{NEWER_VERSION_BODY}</p>
    </div>
  );
}

/** The host page's frames as the slash menu takes them. */
function slashFrames(frames: EditorCallbacks['canvasFrames']): { pageId: string; titles: Record<string, string> } {
  const titles: Record<string, string> = {};
  for (const frame of frames?.list?.() ?? []) titles[frame.frameId] = frame.title;
  return { pageId: frames?.pageId ?? '', titles };
}

/** The menus' part of the host's callbacks, read when used; a callback missing when the editor opens stays off. */
function menuOptions(live: EditorCallbacks): EditorMenusOptions {
  return {
    onNotice: (text) => live.onNotice?.(text),
    today: () => live.today?.() ?? new Date(),
    pages: live.pages
      ? {
          search: (query) => live.pages!.search(query),
          createPage: (title) => live.pages!.createPage(title),
          searchDatabases: (query) => live.pages!.searchDatabases?.(query) ?? Promise.resolve([]),
        }
      : undefined,
    onCopyBlockLink: live.onCopyBlockLink ? (blockId) => live.onCopyBlockLink?.(blockId) : undefined,
    turnIntoPage: live.turnIntoPage ? (title, blocks) => live.turnIntoPage!(title, blocks) : undefined,
    moveBlocksToPage: live.moveBlocksToPage ? (pageId, blocks) => live.moveBlocksToPage!(pageId, blocks) : undefined,
    turnTableIntoDatabase: live.turnTableIntoDatabase ? (rows, headerRow, replace) => live.turnTableIntoDatabase!(rows, headerRow, replace) : undefined,
    inlineDatabase: live.inlineDatabase ? { livesHere: (id) => live.inlineDatabase!.livesHere(id), trash: (id) => live.inlineDatabase!.trash(id) } : undefined,
    pageAi: live.ai ? () => live.ai : undefined,
    slash: live.slashItem || live.canvasFrames?.list
      ? {
          context: () => ({ databases: Boolean(live.databases), databaseSearch: Boolean(live.databases && live.pages), dailyTasks: Boolean(live.dailyTasks), uploads: Boolean(live.uploadFile) }),
          frames: live.canvasFrames?.list ? () => slashFrames(live.canvasFrames) : undefined,
          hostItem: (id, view) => live.slashItem?.(id, view),
        }
      : undefined,
  };
}

export function PageEditor({ doc, fragmentName = PAGE_FRAGMENT, pageKey, callbacks, readOnly = false, presence, onEditor }: PageEditorProps) {
  const mountRef = useRef<HTMLDivElement>(null);
  const editorRef = useRef<EditorInstance | null>(null);
  const callbacksRef = useRef(callbacks);
  callbacksRef.current = callbacks;
  const onEditorRef = useRef(onEditor);
  onEditorRef.current = onEditor;
  const [newer, setNewer] = useState(false);

  useEffect(() => {
    const mount = mountRef.current;
    if (!mount) return;
    setNewer(false);
    // Callbacks are read through the ref, so a host re-rendering with new closures does not rebuild the editor.
    const liveCallbacks = new Proxy({} as EditorCallbacks, {
      get: (_target, key) => (callbacksRef.current as Record<string | symbol, unknown> | undefined)?.[key],
      has: (_target, key) => Boolean(callbacksRef.current && key in callbacksRef.current),
    });
    const result = createPageEditor(mount, {
      doc,
      fragmentName,
      pageKey,
      callbacks: liveCallbacks,
      readOnly,
      presence,
      onNewerContent: () => {
        editorRef.current = null;
        onEditorRef.current?.(null);
        setNewer(true);
      },
    });
    if ('newerContent' in result) {
      setNewer(true);
      return;
    }
    editorRef.current = result.editor;
    onEditorRef.current?.(result.editor);
    const detachMenus = attachEditorMenus(result.editor.view, menuOptions(liveCallbacks));
    return () => {
      detachMenus();
      result.editor.destroy();
      if (editorRef.current === result.editor) {
        editorRef.current = null;
        onEditorRef.current?.(null);
      }
    };
    // readOnly is applied below without rebuilding the editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc, fragmentName, pageKey]);

  useEffect(() => {
    editorRef.current?.setReadOnly(readOnly);
  }, [readOnly]);

  const highlighter = useMemo(() => blockHighlighter(() => editorRef.current?.view ?? null), []);
  useEffect(() => () => highlighter.stop(), [highlighter]);
  useActivityPlayer(highlighter);

  if (newer) return <NewerVersionNotice />;
  return <div ref={mountRef} data-page-editor="" className="page-editor-mount" />;
}
