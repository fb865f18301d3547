// Finding notes: the local store's full-text search and link index. Hits on encrypted or trashed pages are
// dropped here, since the index may still hold what a page said before it was encrypted or trashed.
import { getNode, isRow } from '../documents/tree-queries';
import { LinkKind } from '../store/search/link-kind';
import type { AgentToolContext } from './agent-context';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { object, text, whole } from './input-schema';
import { wrapNoteContent } from '../assistant/device/tagged-text';
import { ENCRYPTED, isoTime, liveNode, pathOf, titleOf } from './workspace-items';

const MAX_BACKLINKS = 1000;
// Hits the filter may drop: ask the store for a few more than the model wants.
const SEARCH_HEADROOM = 30;

const LINK_KIND_NAMES = new Map<number, string>(Object.entries(LinkKind).map(([name, value]) => [value, name]));

export function searchTools(context: AgentToolContext): AgentTool[] {
  const index = context.indexDoc;
  const readable = (id: string) => {
    const node = liveNode(context, id);
    return node && !node.encrypted ? node : undefined;
  };

  const searchNotes = defineTool<{ query: string; limit?: number }>({
    name: 'search_notes',
    description: 'Full-text search of the workspace. indexing true means recent changes may not be found yet.',
    input: object({ query: text({ min: 1, max: 200 }), limit: whole(1, 20) }, ['query']),
    async run(input) {
      const limit = input.limit ?? 8;
      const [hits, stats] = await Promise.all([
        context.store.search(context.workspaceId, input.query, { limit: limit + SEARCH_HEADROOM }),
        context.store.searchStats(),
      ]);
      const results = [];
      const seen = new Set<string>();
      for (const hit of hits) {
        if (results.length >= limit) break;
        const node = readable(hit.pageId);
        // The store answers a page's title and up to three of its blocks; the best of them stands for the page.
        if (!node || seen.has(node.id)) continue;
        seen.add(node.id);
        const row = isRow(index, node.id);
        const result: Record<string, unknown> = {
          pageId: node.id,
          title: titleOf(node),
          path: pathOf(index, node.id),
          snippet: wrapNoteContent(hit.snippet),
          isRow: row,
        };
        if (row) result.databaseId = node.parentId;
        result.updatedAt = isoTime(node.updatedAt);
        results.push(result);
      }
      return { indexing: stats.pending, results };
    },
  });

  const getBacklinks = defineTool<{ pageId: string }>({
    name: 'get_backlinks',
    description: 'List the pages that link to a page, database or row.',
    input: object({ pageId: text() }, ['pageId']),
    async run(input) {
      const target = liveNode(context, input.pageId);
      if (!target) refuse('Page not found: ' + input.pageId);
      if (target.encrypted) refuse(ENCRYPTED);
      const links = await context.store.backlinks(context.workspaceId, input.pageId, { limit: MAX_BACKLINKS });
      const backlinks = [];
      for (const link of links) {
        const source = readable(link.sourceId);
        if (!source) continue;
        backlinks.push({
          sourceId: link.sourceId,
          title: titleOf(getNode(index, link.sourceId)),
          path: pathOf(index, link.sourceId),
          kind: LINK_KIND_NAMES.get(link.kind) ?? 'link',
          blockId: link.blockId,
          context: wrapNoteContent(link.context),
        });
      }
      return { indexing: false, backlinks };
    },
  });

  return [searchNotes, getBacklinks];
}
