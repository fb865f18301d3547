// The line over a page an AI wrote or a capture made that nobody has looked over yet, while the person keeps the
// setting on. "Mark reviewed" clears it for everyone.
import type * as Y from 'yjs';
import { setReviewed } from '../../documents/tree-changes';
import { getNode } from '../../documents/tree-queries';
import { getAiReviewBanner } from '../../documents/user-doc';
import type { NodeOrigin } from '../../model/node-record';
import { Button } from '../../ui/button';
import { AgentChanges } from './agent-changes';
import { readOnlyProps, type ReadOnlyReason } from '../../workspaces/read-only';
import { useDocValue } from '../../workspaces/use-doc-value';

export interface ReviewLine {
  text: string;
  /** A capture's source address, shown by its host. */
  source?: { url: string; host: string };
}

function httpSource(url: string | undefined): ReviewLine['source'] {
  if (!url) return undefined;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? { url: parsed.href, host: parsed.host } : undefined;
  } catch {
    return undefined;
  }
}

/** The banner's line for a node's origin; nothing when it needs no review. */
export function reviewLine(origin: NodeOrigin): ReviewLine | null {
  if (origin.by === 'user' || origin.reviewed === true) return null;
  if (origin.by === 'capture') {
    const source = httpSource(origin.sourceUrl);
    return source ? { text: 'Captured, not reviewed yet', source } : { text: 'Captured, not reviewed yet' };
  }
  return { text: origin.model ? `Written by AI (${origin.model}), not reviewed yet` : 'Written by AI, not reviewed yet' };
}

export interface ReviewBannerProps {
  index: Y.Doc;
  userDoc: Y.Doc;
  pageId: string;
  readOnly: ReadOnlyReason | null;
  /** Set on a workspace synced by the signed-in person: the server's agent changes can be undone. */
  syncedWorkspaceId?: string;
}

export function ReviewBanner({ index, userDoc, pageId, readOnly, syncedWorkspaceId }: ReviewBannerProps) {
  const shown = useDocValue(userDoc, () => (getAiReviewBanner(userDoc) ? 'on' : ''));
  const text = useDocValue(index, () => {
    const node = getNode(index, pageId);
    const line = node && node.kind === 'page' ? reviewLine(node.origin) : null;
    return line ? JSON.stringify(line) : '';
  });
  if (!shown || !text) return null;
  const line = JSON.parse(text) as ReviewLine;
  return (
    <div role="status" data-review-banner="" className="flex items-center gap-3 bg-purple-50 px-4 py-2 text-sm dark:bg-purple-950/40">
      <span className="flex-1">
        {line.text}
        {line.source && (
          <>
            {' · '}
            <a href={line.source.url} target="_blank" rel="noopener noreferrer" className="underline">
              {line.source.host}
            </a>
          </>
        )}
      </span>
      {syncedWorkspaceId && <AgentChanges workspaceId={syncedWorkspaceId} pageId={pageId} />}
      <Button variant="outline" size="sm" {...readOnlyProps(readOnly)} onClick={() => setReviewed(index, pageId, true)}>
        Mark reviewed
      </Button>
    </div>
  );
}
