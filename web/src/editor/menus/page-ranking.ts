// How a page's host answers the page and mention menus: pages not in the trash, other than the current one; with
// an empty query the recent pages first, then the rest by last update; with a query, titles equal to it, then
// starting with it, then containing it, ties by last update. At most 8.

export interface PageCandidate {
  id: string;
  title: string;
  updatedAt: number;
  trashed?: boolean;
}

export const PAGE_RESULTS = 8;

export function rankPages<T extends PageCandidate>(
  pages: readonly T[],
  rawQuery: string,
  options: { currentPageId?: string; recent?: readonly string[]; emptyTitle?: string } = {},
): T[] {
  const query = rawQuery.trim().toLowerCase();
  const emptyTitle = (options.emptyTitle ?? 'Untitled').toLowerCase();
  const open = pages.filter((page) => !page.trashed && page.id !== options.currentPageId);
  const newestFirst = (a: T, b: T) => b.updatedAt - a.updatedAt;
  if (query === '') {
    const recent = options.recent ?? [];
    const byId = new Map(open.map((page) => [page.id, page]));
    const first = recent.map((id) => byId.get(id)).filter((page): page is T => page !== undefined);
    const rest = open.filter((page) => !recent.includes(page.id)).sort(newestFirst);
    return [...first, ...rest].slice(0, PAGE_RESULTS);
  }
  const tier = (page: T): number => {
    const title = page.title.trim() === '' ? emptyTitle : page.title.toLowerCase();
    if (title === query) return 3;
    if (title.startsWith(query)) return 2;
    return title.includes(query) ? 1 : 0;
  };
  return open
    .map((page) => ({ page, tier: tier(page) }))
    .filter((entry) => entry.tier > 0)
    .sort((a, b) => b.tier - a.tier || newestFirst(a.page, b.page))
    .slice(0, PAGE_RESULTS)
    .map((entry) => entry.page);
}
