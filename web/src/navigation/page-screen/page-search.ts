// How an open page answers its editor's page and mention menus and draws its page references, over the
// workspace's index document and the person's user document: the workspace's pages outside the trash, other than
// the page itself, ranked by `rankPages`, each with its icon, the titles of its ancestors and, for a row of a
// database, the note "in " and the database's title.

import type * as Y from 'yjs';
import { isJournalDate } from '../../model/journal-date';
import { nodesMap, type NodeRecord } from '../../model/node-record';
import { ancestors, getNode, isInTrash, listNodes } from '../../documents/tree-queries';
import { listRecent } from '../../documents/user-doc';
import type { PageCallbacks, PageSearchResult, ResolvedPage } from '../../editor/core/editor-context';
import { rankPages } from '../../editor/menus/page-ranking';
import { displayTitle } from '../tree-actions/display-title';
import type { TreeActions } from '../tree-actions/tree-actions';

export const UNTITLED_DATABASE = 'Untitled database';

export interface PageSearchSource {
  index: Y.Doc;
  user: Y.Doc;
  currentPageId: string;
  locale?: string;
}

/** A journal page is found by its date as shown; any other page by its own title. */
const searchTitle = (node: NodeRecord, locale?: string): string =>
  isJournalDate(node.journalDate) ? displayTitle(node, locale) : node.title;

function resultOf(source: PageSearchSource, node: NodeRecord): PageSearchResult {
  const above = ancestors(source.index, node.id).slice(0, -1);
  const result: PageSearchResult = {
    id: node.id,
    title: searchTitle(node, source.locale),
    path: above.map((ancestor) => displayTitle(ancestor, source.locale)),
  };
  if (node.icon) result.icon = node.icon;
  const parent = above.at(-1);
  if (parent?.kind === 'database') result.note = 'in ' + (parent.title.trim() === '' ? UNTITLED_DATABASE : parent.title);
  return result;
}

/** At most 8 pages for the query, as the menus list them. */
export function searchPages(source: PageSearchSource, query: string): PageSearchResult[] {
  const candidates = listNodes(source.index)
    .filter((node) => node.kind === 'page')
    .map((node) => ({ id: node.id, title: searchTitle(node, source.locale), updatedAt: node.updatedAt, trashed: isInTrash(source.index, node.id), node }));
  const ranked = rankPages(candidates, query, { currentPageId: source.currentPageId, recent: listRecent(source.user) });
  return ranked.map((candidate) => resultOf(source, candidate.node));
}

export const ON_THIS_PAGE = 'On this page';

/** At most 8 databases for the query, as the page menu's database mode lists them. */
export function searchDatabases(source: PageSearchSource, query: string): PageSearchResult[] {
  const candidates = listNodes(source.index)
    .filter((node) => node.kind === 'database')
    .map((node) => ({ id: node.id, title: node.title, updatedAt: node.updatedAt, trashed: isInTrash(source.index, node.id), node }));
  const ranked = rankPages(candidates, query, { recent: listRecent(source.user), emptyTitle: UNTITLED_DATABASE });
  return ranked.map(({ node }) => {
    const above = ancestors(source.index, node.id).slice(0, -1);
    const result: PageSearchResult = {
      id: node.id,
      title: node.title.trim() === '' ? UNTITLED_DATABASE : node.title,
      path: above.map((ancestor) => displayTitle(ancestor, source.locale)),
    };
    if (node.icon) result.icon = node.icon;
    if (above.some((ancestor) => ancestor.id === source.currentPageId)) result.note = ON_THIS_PAGE;
    return result;
  });
}

/** The page as a mention shows it; null once it is gone from the index. */
export function resolvePage(source: Pick<PageSearchSource, 'index' | 'locale'>, pageId: string): ResolvedPage | null {
  const node = getNode(source.index, pageId);
  if (!node) return null;
  const resolved: ResolvedPage = { title: displayTitle(node, source.locale), trashed: isInTrash(source.index, pageId) };
  if (node.icon) resolved.icon = node.icon;
  return resolved;
}

/** The page callbacks of an open page; "create" makes a sub-page of it through the tree actions. */
export function pageCallbacks(source: PageSearchSource, actions: Pick<TreeActions, 'createSubPage'>): PageCallbacks {
  return {
    search: async (query) => searchPages(source, query),
    searchDatabases: async (query) => searchDatabases(source, query),
    resolvePage: (pageId) => resolvePage(source, pageId),
    async createPage(title) {
      const node = await actions.createSubPage(source.currentPageId, title);
      // Refused (a read-only workspace): the tree actions have shown why.
      if (!node) throw new Error('The page was not created.');
      return node.id;
    },
    watch(listener) {
      const nodes = nodesMap(source.index);
      const changed = (): void => listener();
      nodes.observeDeep(changed);
      return () => nodes.unobserveDeep(changed);
    },
  };
}
