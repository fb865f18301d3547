// The slash menu's items, in the menu's order, and their search: labels and aliases scored, listed by group.

export type SlashGroup = 'ai' | 'basic' | 'media' | 'advanced';

export interface SlashItem {
  id: string;
  label: string;
  group: SlashGroup;
  aliases: string[];
  hint: string;
  needs?: keyof SlashAvailability;
  /** Databases, daily tasks and canvas frames never go into a column. */
  notInColumn?: boolean;
}

export interface SlashAvailability {
  ai?: boolean;
  uploads?: boolean;
  databases?: boolean;
  databaseSearch?: boolean;
  dailyTasks?: boolean;
}

export interface SlashContext extends SlashAvailability {
  inColumn?: boolean;
  /** Recently chosen item ids, newest first. */
  recent?: readonly string[];
  /** The page's canvas frames. */
  frames?: readonly { id: string; title: string }[];
}

export interface SlashSection {
  title: string;
  items: SlashItem[];
}

const headings: SlashItem[] = [
  ['h1', 'title', 'heading1', 'big'],
  ['h2', 'subtitle', 'heading2', 'medium'],
  ['h3', 'heading3', 'small'],
  ['h4', 'heading4'],
].map((aliases, index) => ({
  id: `h${index + 1}`,
  label: `Heading ${index + 1}`,
  group: 'basic',
  aliases,
  hint: '#'.repeat(index + 1),
}));

const columnItems: SlashItem[] = [2, 3, 4, 5].map((n) => ({
  id: `columns${n}`,
  label: `${n} columns`,
  group: 'basic',
  aliases: [`${n} columns`, `${n}col`, 'columns', 'col', 'layout', 'side by side'],
  hint: `Create ${n} columns of blocks`,
}));

export const SLASH_ITEMS: readonly SlashItem[] = [
  { id: 'ai', label: 'Ask AI', group: 'ai', aliases: ['ai', 'ask', 'write', 'draft', 'generate'], hint: 'Draft or continue writing with AI', needs: 'ai' },
  { id: 'text', label: 'Text', group: 'basic', aliases: ['paragraph', 'plain', 'p'], hint: 'Just start writing with plain text' },
  ...headings,
  { id: 'bullet', label: 'Bulleted list', group: 'basic', aliases: ['ul', 'bullet', 'unordered', 'list'], hint: '-' },
  { id: 'numbered', label: 'Numbered list', group: 'basic', aliases: ['ol', 'ordered', 'number', 'list'], hint: '1.' },
  { id: 'todo', label: 'To-do', group: 'basic', aliases: ['todo', 'task', 'checkbox', 'check', 'checklist'], hint: '[]' },
  { id: 'toggle', label: 'Toggle list', group: 'basic', aliases: ['toggle', 'collapse', 'collapsible', 'details'], hint: '>>' },
  { id: 'quote', label: 'Quote', group: 'basic', aliases: ['quote', 'blockquote', 'citation'], hint: '>' },
  { id: 'callout', label: 'Callout', group: 'basic', aliases: ['callout', 'note', 'info', 'tip', 'aside'], hint: 'Make writing stand out' },
  { id: 'divider', label: 'Divider', group: 'basic', aliases: ['divider', 'hr', 'rule', 'line', 'separator'], hint: '---' },
  { id: 'table', label: 'Table', group: 'basic', aliases: ['table', 'grid', 'spreadsheet', 'rows', 'columns'], hint: 'Rows and columns of text' },
  ...columnItems,
  { id: 'image', label: 'Image', group: 'media', aliases: ['image', 'photo', 'picture', 'img', 'upload'], hint: 'Upload or embed with a link' },
  {
    id: 'file',
    label: 'File',
    group: 'media',
    aliases: ['file', 'attachment', 'upload', 'pdf', 'audio', 'video', 'zip'],
    hint: 'Attach any file, up to 50 MB',
    needs: 'uploads',
  },
  {
    id: 'bookmark',
    label: 'Bookmark',
    group: 'media',
    aliases: ['bookmark', 'card', 'link card', 'link', 'url', 'embed', 'preview'],
    hint: 'Save a link as a visual card',
  },
  { id: 'code', label: 'Code', group: 'advanced', aliases: ['code', 'snippet', 'pre', 'codeblock'], hint: '```' },
  { id: 'equation', label: 'Equation', group: 'advanced', aliases: ['equation', 'math', 'latex', 'katex', 'tex'], hint: '$$' },
  { id: 'page', label: 'Link to page', group: 'advanced', aliases: ['page', 'link to page', 'mention', 'subpage', 'reference'], hint: 'Link to another page' },
  {
    id: 'database',
    label: 'Database',
    group: 'advanced',
    aliases: ['database', 'table', 'db', 'spreadsheet'],
    hint: 'A table you can filter and sort',
    needs: 'databases',
    notInColumn: true,
  },
  {
    id: 'board',
    label: 'Board',
    group: 'advanced',
    aliases: ['board', 'kanban', 'columns', 'database'],
    hint: 'A Kanban board of cards',
    needs: 'databases',
    notInColumn: true,
  },
  {
    id: 'database-page',
    label: 'Database page',
    group: 'advanced',
    aliases: ['database page', 'full page database', 'table page', 'database'],
    hint: 'A database on its own page, linked here',
    needs: 'databases',
    notInColumn: true,
  },
  {
    id: 'linked-database',
    label: 'Linked database',
    group: 'advanced',
    aliases: ['link database', 'linked view', 'existing database', 'embed database', 'insert database'],
    hint: 'Show an existing database here',
    needs: 'databaseSearch',
    notInColumn: true,
  },
  {
    id: 'daily',
    label: 'Daily tasks',
    group: 'advanced',
    aliases: ['daily', 'tasks', 'standup', 'todo', 'yesterday', 'today'],
    hint: 'What got done yesterday and what is open today',
    needs: 'dailyTasks',
    notInColumn: true,
  },
];

export const GROUP_ORDER: readonly SlashGroup[] = ['ai', 'basic', 'media', 'advanced'];
export const GROUP_TITLES: Record<SlashGroup, string> = { ai: 'AI', basic: 'Basic blocks', media: 'Media', advanced: 'Advanced' };
export const SUGGESTED_TITLE = 'Suggested';
export const FRAME_PREFIX = 'frame:';
/** With an empty query only this many frames are listed. */
const FRAMES_LISTED = 5;

export function frameItem(frame: { id: string; title: string }): SlashItem {
  return {
    id: FRAME_PREFIX + frame.id,
    label: 'Frame: ' + (frame.title || 'Frame'),
    group: 'advanced',
    aliases: ['frame', 'canvas', ...(frame.title ? [frame.title] : [])],
    hint: '',
    notInColumn: true,
  };
}

function isAvailable(item: SlashItem, context: SlashContext): boolean {
  if (item.needs && !context[item.needs]) return false;
  return !(item.notInColumn && context.inColumn);
}

function isWordStart(text: string, index: number): boolean {
  return index === 0 || /[\s\-_/.]/.test(text[index - 1]);
}

/** How well one text matches the query (both lower-cased): 100 equal down to 1 for a loose match, 0 for none. */
export function matchScore(text: string, query: string): number {
  if (text === query) return 100;
  if (text.startsWith(query)) return 90;
  for (let at = text.indexOf(query); at >= 0; at = text.indexOf(query, at + 1)) {
    if (isWordStart(text, at)) return 80;
  }
  if (text.includes(query)) return 60;
  if (query.length < 3) return 0;
  // The query's characters in order with gaps between them; each skipped character costs one point.
  let gap = 0;
  let at = text.indexOf(query[0]);
  if (at < 0) return 0;
  for (let q = 1; q < query.length; q++) {
    const next = text.indexOf(query[q], at + 1);
    if (next < 0) return 0;
    gap += next - at - 1;
    at = next;
  }
  return Math.max(1, 40 - gap);
}

/** The item's score: the best of its label and its aliases, an alias counting 0.95 of its own. */
export function itemScore(item: SlashItem, query: string): number {
  let best = matchScore(item.label.toLowerCase(), query);
  for (const alias of item.aliases) best = Math.max(best, 0.95 * matchScore(alias.toLowerCase(), query));
  return best;
}

/** The menu's sections for a query. */
export function searchSlashItems(rawQuery: string, context: SlashContext = {}): SlashSection[] {
  const query = rawQuery.trim().toLowerCase();
  const frames = context.inColumn ? [] : (context.frames ?? []).map(frameItem);
  const available = SLASH_ITEMS.filter((item) => isAvailable(item, context));
  const sections: SlashSection[] = [];
  if (query === '') {
    const recent = (context.recent ?? [])
      .map((id) => available.find((item) => item.id === id))
      .filter((item): item is SlashItem => item !== undefined);
    if (recent.length > 0) sections.push({ title: SUGGESTED_TITLE, items: recent });
    for (const group of GROUP_ORDER) {
      const items = available.filter((item) => item.group === group);
      if (group === 'advanced') items.push(...frames.slice(0, FRAMES_LISTED));
      if (items.length > 0) sections.push({ title: GROUP_TITLES[group], items });
    }
    return sections;
  }
  const scored = [...available, ...frames]
    .map((item, order) => ({ item, order, score: itemScore(item, query) }))
    .filter((entry) => entry.score > 0);
  for (const group of GROUP_ORDER) {
    const items = scored
      .filter((entry) => entry.item.group === group)
      .sort((a, b) => b.score - a.score || a.order - b.order)
      .map((entry) => entry.item);
    if (items.length > 0) sections.push({ title: GROUP_TITLES[group], items });
  }
  return sections;
}

/** The sections' items in the order the menu shows them. */
export const flatItems = (sections: readonly SlashSection[]): SlashItem[] => sections.flatMap((section) => section.items);
