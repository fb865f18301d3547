// The page menu ("[["), the mention menu ("@", days first) and the emoji menu (":"), built on the trigger menu.

import type { EditorView } from '@tiptap/pm/view';
import type { PageCallbacks, PageSearchResult } from '../core/editor-context';
import { pageIconText, UNTITLED_PAGE } from '../core/page-references';
import { container, pageSchema } from '../schema';
import { dateSuggestions } from './date-suggestions';
import { loadEmojiData, searchEmoji, type SkinTone } from './emoji-search';
import type { ListOption } from './menu-list';
import type { MenuEntry, TriggerMenuSpec } from './trigger-menu';

export type PageSearch = Pick<PageCallbacks, 'search' | 'createPage' | 'searchDatabases'>;

/** How the page menu was opened: typed "[[", the slash menu's "Link to page", or its "Linked database". */
export type PageMenuMode = 'inline' | 'block' | 'database';

/** An inline atom followed by a space in place of the trigger and query. */
function insertInline(view: EditorView, from: number, to: number, node: ReturnType<typeof pageSchema.node>): void {
  const tr = view.state.tr.replaceWith(from, to, [node, pageSchema.text(' ')]);
  view.dispatch(tr.scrollIntoView());
}

/** A block in place of the current block when it held only the trigger and query, else after it. */
function insertBlock(view: EditorView, from: number, to: number, block: ReturnType<typeof pageSchema.node>): void {
  const tr = view.state.tr.delete(from, to);
  const $from = tr.doc.resolve(from);
  const depth = $from.depth - 1;
  const containerPos = $from.before(depth);
  const current = tr.doc.nodeAt(containerPos)!;
  const link = container(block);
  if ($from.parent.content.size === 0 && current.childCount === 1) tr.replaceWith(containerPos, containerPos + current.nodeSize, link);
  else tr.insert(containerPos + current.nodeSize, link);
  view.dispatch(tr.scrollIntoView());
}

/** A found page as a list shows it: its title ("Untitled" when empty), icon, and where it sits. */
export function pageOption(page: PageSearchResult): ListOption {
  return {
    label: page.title.trim() || UNTITLED_PAGE,
    icon: pageIconText(page.icon),
    detail: [page.path.join(' / '), page.note ?? ''].filter((part) => part !== '').join(' · ') || undefined,
  };
}

function pageEntries(pages: PageSearch, query: string, insert: (view: EditorView, from: number, to: number, id: string) => void): Promise<MenuEntry[]> {
  return pages.search(query).then((found) => {
    const entries: MenuEntry[] = found.map((page) => ({
      key: 'page:' + page.id,
      ...pageOption(page),
      choose: (view, from, to) => insert(view, from, to, page.id),
    }));
    const title = query.trim();
    if (title !== '') {
      entries.push({
        key: 'create',
        label: `Create page “${title}”`,
        choose: async (view, from, to) => {
          const typed = view.state.doc.textBetween(from, to);
          let id: string;
          try {
            id = await pages.createPage(title);
          } catch {
            // The host has said why (a read-only workspace); the typed text stays.
            return;
          }
          // Only the trigger and query as they were are replaced; text typed meanwhile is kept.
          if (view.isDestroyed || to > view.state.doc.content.size || view.state.doc.textBetween(from, to) !== typed) return;
          insert(view, from, to, id);
        },
      });
    }
    return entries;
  });
}

/** The databases of database mode; a choice puts an inline database block there. Nothing is created from here. */
function databaseEntries(pages: PageSearch, query: string): Promise<MenuEntry[]> {
  return (pages.searchDatabases?.(query) ?? Promise.resolve([])).then((found) =>
    found.map((database) => ({
      key: 'database:' + database.id,
      ...pageOption(database),
      choose: (view, from, to) => insertBlock(view, from, to, pageSchema.nodes.database.create({ databaseId: database.id })),
    })),
  );
}

/** `mode` is read while the menu is open. */
export function pageLinkMenu(pages: PageSearch, mode: () => PageMenuMode, onClose?: () => void): TriggerMenuSpec {
  return {
    trigger: '[[',
    spaces: true,
    label: () => (mode() === 'database' ? 'Link a database' : 'Link to a page'),
    emptyText: () => (mode() === 'database' ? 'No databases found' : 'No pages found'),
    onClose,
    entries: (query) => {
      const now = mode();
      if (now === 'database') return databaseEntries(pages, query);
      return pageEntries(pages, query, (view, from, to, id) =>
        now === 'block'
          ? insertBlock(view, from, to, pageSchema.nodes.pageLink.create({ pageId: id }))
          : insertInline(view, from, to, pageSchema.nodes.pageMention.create({ pageId: id })),
      );
    },
  };
}

export function atMenu(pages: PageSearch | undefined, today: () => Date): TriggerMenuSpec {
  return {
    trigger: '@',
    spaces: true,
    label: 'Mention a page or date',
    emptyText: 'No pages found',
    entries: (query) => {
      const days: MenuEntry[] = dateSuggestions(query, today()).map((day) => ({
        key: 'date:' + day.label,
        label: day.label,
        hint: day.date,
        choose: (view, from, to) => insertInline(view, from, to, pageSchema.nodes.dateMention.create({ date: day.date })),
      }));
      if (!pages) return days;
      return pageEntries(pages, query, (view, from, to, id) =>
        insertInline(view, from, to, pageSchema.nodes.pageMention.create({ pageId: id })),
      ).then((found) => [...days, ...found]);
    },
  };
}

export function emojiMenu(skinTone: () => SkinTone): TriggerMenuSpec {
  return {
    trigger: ':',
    spaces: false,
    label: 'Emoji',
    emptyText: 'No emoji found',
    minQuery: 2,
    entries: async (query) => {
      const found = searchEmoji(await loadEmojiData(), query, skinTone());
      return found.map((entry) => ({
        key: entry.emoji,
        label: `${entry.emoji} ${entry.label}`,
        choose: (view, from, to) => view.dispatch(view.state.tr.insertText(entry.emoji, from, to).scrollIntoView()),
      }));
    },
  };
}
