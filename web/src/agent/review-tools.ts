// Review marks: what an AI wrote or a capture saved carries an origin with reviewed false until the person (or
// the agent, asked by them) marks it reviewed.
import type * as Y from 'yjs';
import { ORIGIN_LOCAL } from '../documents/origins';
import { setReviewed } from '../documents/tree-changes';
import { getNode, isRow, listNodes } from '../documents/tree-queries';
import type { NodeRecord } from '../model/node-record';
import type { AgentToolContext } from './agent-context';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { choice, list, object, text, whole } from './input-schema';
import { pageOf, readCursor } from './paging';
import { changed, isoTime, liveNode, pathOf, titleOf } from './workspace-items';

const MAX_IDS = 100;

export const needsReview = (node: NodeRecord) => node.origin.by !== 'user' && node.origin.reviewed !== true;

const kindOf = (index: Y.Doc, node: NodeRecord) => (isRow(index, node.id) ? 'row' : node.kind);

export function reviewTools(context: AgentToolContext): { read: AgentTool[]; edit: AgentTool[] } {
  const index = context.indexDoc;

  const listUnreviewed = defineTool<{ by?: 'ai' | 'capture'; limit?: number; cursor?: string }>({
    name: 'list_unreviewed',
    description: 'List the items an AI wrote or a capture saved that nobody has reviewed yet, newest first.',
    input: object({ by: choice(['ai', 'capture']), limit: whole(1, 50), cursor: text() }),
    run(input) {
      const waiting = listNodes(index)
        .filter((node) => needsReview(node) && (input.by === undefined || node.origin.by === input.by) && liveNode(context, node.id))
        .sort((a, b) => b.createdAt - a.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
      const { items, nextCursor } = pageOf(waiting, readCursor(input.cursor), input.limit ?? 50);
      return {
        items: items.map((node) => ({
          id: node.id,
          kind: kindOf(index, node),
          title: titleOf(node),
          by: node.origin.by,
          path: pathOf(index, node.id),
          createdAt: isoTime(node.createdAt),
        })),
        nextCursor,
      };
    },
  });

  const markReviewed = defineTool<{ ids: string[] }>({
    name: 'mark_reviewed',
    description: 'Mark items an AI wrote or a capture saved as reviewed.',
    input: object({ ids: list(text(), { min: 1, max: MAX_IDS, refusal: 'ids must hold 1 to 100 node ids' }) }, ['ids']),
    async run(input) {
      const ids = [...new Set(input.ids)];
      const missing = ids.filter((id) => !getNode(index, id));
      if (missing.length > 0) refuse('Node not found: ' + missing.join(', '));
      const marked: string[] = [];
      index.transact(() => {
        for (const id of ids) if (needsReview(getNode(index, id)!) && setReviewed(index, id, true)) marked.push(id);
      }, ORIGIN_LOCAL);
      return changed(context, {
        ok: true,
        kind: 'review',
        marked: marked.length,
        ids: marked,
        summary: 'Marked ' + marked.length + ' item(s) as reviewed',
      });
    },
  });

  return { read: [listUnreviewed], edit: [markReviewed] };
}
