// Frame links pasted into a page: which frame a text names, and the host page's frames for the slash menu.
import { useMemo, useRef } from 'react';
import type * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import { getNode, isInTrash } from '../documents/tree-queries';
import type { CanvasFrameCallbacks, FrameLinkTarget } from '../editor/core/editor-context';
import { listCanvasElements } from '../canvas/surface';
import { frameList } from './frame-layout';
import { parseCanvasHash } from './focus';
import { usePageDoc } from './use-page-doc';

export interface FrameLinkContext {
  /** Origins a frame link may come from: the configured server's and the page's own. */
  origins: readonly string[];
  workspaceId: string;
  /** The page exists and neither it nor an ancestor is in the trash. */
  pageShown(pageId: string): boolean;
}

const PAGE_PATH = /^\/w\/([^/]+)\/p\/([^/]+)\/?$/;

/** The frame a pasted text links to, or null when it is not a frame link this workspace can show. */
export function parseFrameLink(text: string, context: FrameLinkContext): { pageId: string; frameId: string } | null {
  const trimmed = text.trim();
  // The address parser would take words after the address into the hash.
  if (/\s/.test(trimmed)) return null;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  if (!context.origins.some((origin) => sameOrigin(origin, url.origin))) return null;
  const path = PAGE_PATH.exec(url.pathname);
  if (!path) return null;
  const [workspaceId, pageId] = [decode(path[1]), decode(path[2])];
  if (workspaceId !== context.workspaceId || !pageId) return null;
  const mode = url.searchParams.get('mode');
  if (mode !== null && mode !== 'canvas') return null;
  const key = parseCanvasHash(url.hash);
  if (!key || key.blockId !== undefined || !key.elementId) return null;
  if (!context.pageShown(pageId)) return null;
  return { pageId, frameId: key.elementId };
}

function sameOrigin(base: string, origin: string): boolean {
  try {
    return new URL(base).origin === origin;
  } catch {
    return false;
  }
}

function decode(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return '';
  }
}

export interface FrameHostOptions {
  manager: DocManager | null;
  pageId: string;
  index: Y.Doc;
  workspaceId: string;
  /** The configured server's origin, when it differs from the page's. */
  serverOrigin: string;
}

/** The host page's side of the frame callbacks: its frames and pasted frame links. */
export function useFrameHost({ manager, pageId, index, workspaceId, serverOrigin }: FrameHostOptions): Required<Pick<CanvasFrameCallbacks, 'pageId' | 'list' | 'parseLink'>> {
  // The page's document stays open with the screen, so the slash menu reads its frames at once.
  const opened = usePageDoc(manager, pageId);
  const doc = useRef<Y.Doc | null>(null);
  doc.current = opened;
  return useMemo(() => {
    const context: FrameLinkContext = {
      origins: [serverOrigin, location.origin],
      workspaceId,
      pageShown: (id) => getNode(index, id) !== undefined && !isInTrash(index, id),
    };
    return {
      pageId,
      list: () => (doc.current ? frameList(listCanvasElements(doc.current)) : []),
      parseLink: (text): FrameLinkTarget | null => {
        const target = parseFrameLink(text, context);
        if (!target) return null;
        const title = target.pageId === pageId && doc.current ? frameList(listCanvasElements(doc.current)).find((f) => f.frameId === target.frameId)?.title : undefined;
        return title === undefined ? target : { ...target, title };
      },
    };
  }, [pageId, index, workspaceId, serverOrigin]);
}
