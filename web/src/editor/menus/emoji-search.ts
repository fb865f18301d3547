// Emoji for the ":" menu from the bundled data set: a query of at least 2 characters, at most 8 results, in the
// person's skin tone where an emoji has tones. Ranking: label or tag equal, then starting with the query, then
// containing it, each by the data set's order.

export interface EmojiEntry {
  label: string;
  unicode: string;
  tags?: string[];
  order?: number;
  skins?: { unicode: string; tone?: number | number[] }[];
}

export const EMOJI_RESULTS = 8;
export const EMOJI_MIN_QUERY = 2;

/** 0 for no tone, 1 to 5 for the five skin tones of the data set. */
export type SkinTone = 0 | 1 | 2 | 3 | 4 | 5;

function rank(entry: EmojiEntry, query: string): number {
  const words = [entry.label.toLowerCase(), ...(entry.tags ?? []).map((tag) => tag.toLowerCase())];
  if (words.some((word) => word === query)) return 3;
  if (words.some((word) => word.startsWith(query) || word.split(/[\s-]/).some((part) => part.startsWith(query)))) return 2;
  if (words.some((word) => word.includes(query))) return 1;
  return 0;
}

function inTone(entry: EmojiEntry, tone: SkinTone): string {
  if (tone === 0 || !entry.skins) return entry.unicode;
  // Skins are listed light to dark; mixed-tone variants (lists of tones) come after the five single ones.
  return entry.skins[tone - 1]?.unicode ?? entry.unicode;
}

export function searchEmoji(data: readonly EmojiEntry[], rawQuery: string, tone: SkinTone = 0): { label: string; emoji: string }[] {
  const query = rawQuery.trim().toLowerCase();
  if ([...query].length < EMOJI_MIN_QUERY) return [];
  return data
    .map((entry, index) => ({ entry, index, score: rank(entry, query) }))
    .filter((item) => item.score > 0)
    .sort((a, b) => b.score - a.score || (a.entry.order ?? a.index) - (b.entry.order ?? b.index))
    .slice(0, EMOJI_RESULTS)
    .map(({ entry }) => ({ label: entry.label, emoji: inTone(entry, tone) }));
}

let loaded: Promise<EmojiEntry[]> | null = null;

/** The data set, loaded once, on first use, from the application's own files. */
export function loadEmojiData(): Promise<EmojiEntry[]> {
  loaded ??= import('emojibase-data/en/compact.json').then((module) => (module.default ?? module) as unknown as EmojiEntry[]);
  return loaded;
}
