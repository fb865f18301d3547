// What the backlinks panel shows, read from the store's link index: the lines linking to a page grouped by source,
// and the plain-text mentions of its title. Both reload shortly after the store says the links changed.
import { isCanvasHitKey } from '../../../model/canvas-hit-key';
import type { LocalStore, LocalStoreHandle } from '../../../store/client/local-store';
import type { Backlink, UnlinkedMention } from '../../../store/protocol';
import { useLinkQuery, type Loaded } from '../../../workspaces/use-link-query';

export const RELOAD_DELAY_MS = 200;
export type { Loaded };
export const BACKLINKS_LIMIT = 1000;
export const MENTIONS_LIMIT = 50;

export interface BacklinkGroup {
  sourceId: string;
  lines: Backlink[];
}

/** One group per live source other than the page itself, in the order of each source's first line. */
export function groupBacklinks(list: Backlink[], pageId: string, isLive: (id: string) => boolean): BacklinkGroup[] {
  const groups = new Map<string, BacklinkGroup>();
  for (const line of list) {
    if (line.sourceId === pageId || !isLive(line.sourceId)) continue;
    let group = groups.get(line.sourceId);
    if (!group) groups.set(line.sourceId, (group = { sourceId: line.sourceId, lines: [] }));
    group.lines.push(line);
  }
  return [...groups.values()];
}

/** The address of a line: its block as the hash, or the canvas key with the page opened as a canvas. */
export function lineHref(workspaceId: string, sourceId: string, blockId: string | null): string {
  const page = '/w/' + encodeURIComponent(workspaceId) + '/p/' + encodeURIComponent(sourceId);
  if (blockId === null) return page;
  if (isCanvasHitKey(blockId)) return page + '?mode=canvas#' + blockId;
  return page + '#block-' + blockId;
}

/** The snippet cut into plain and bold parts; a range starting before the end of the previous one is skipped. */
export function boldParts(snippet: string, ranges: [number, number][]): { text: string; bold: boolean }[] {
  const parts: { text: string; bold: boolean }[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start < at || end <= start) continue;
    if (start > at) parts.push({ text: snippet.slice(at, start), bold: false });
    parts.push({ text: snippet.slice(start, end), bold: true });
    at = end;
  }
  if (at < snippet.length) parts.push({ text: snippet.slice(at), bold: false });
  return parts;
}

type LinksHandle = Pick<LocalStoreHandle, 'onLinksChanged'>;

/** The lines linking to the page, as the store orders them. */
export function useBacklinks(store: LocalStore, handle: LinksHandle, workspaceId: string, pageId: string): Loaded<Backlink[]> {
  return useLinkQuery<Backlink[]>(
    store,
    handle,
    workspaceId,
    [],
    async (seq) => {
      // The sequence is read first, so a change racing the query still differs on the next focus.
      const current = await store.linksSeq(workspaceId);
      const list = await store.backlinks(workspaceId, pageId, { limit: BACKLINKS_LIMIT });
      seq.current = current;
      return list;
    },
    { delayMs: RELOAD_DELAY_MS, focusSeq: true, reloadKey: pageId },
  );
}

/** Plain-text mentions of the page's title, asked for only while their section is open. */
export function useUnlinkedMentions(
  store: LocalStore,
  handle: LinksHandle,
  workspaceId: string,
  pageId: string,
  open: boolean,
  reloadKey: unknown,
): Loaded<UnlinkedMention[]> {
  return useLinkQuery<UnlinkedMention[]>(
    store,
    handle,
    workspaceId,
    [],
    () => store.unlinkedMentions(workspaceId, pageId, { limit: MENTIONS_LIMIT }),
    { enabled: open, delayMs: RELOAD_DELAY_MS, focusSeq: false, reloadKey: [pageId, reloadKey].join('\u0000') },
  );
}
