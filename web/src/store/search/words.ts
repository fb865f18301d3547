// Word runs and folding shared by search terms and unlinked mentions. A word run is a maximal run of letters, digits
// and marks in the NFC form; folding removes accents and case so "Café" and "cafe" compare equal.

const WORD_RUN = /[\p{L}\p{N}\p{M}]+/gu;
const COMBINING_MARK = /\p{M}/gu;

export function wordRuns(text: string): string[] {
  return text.normalize('NFC').match(WORD_RUN) ?? [];
}

export function foldWord(word: string): string {
  return word.normalize('NFD').replace(COMBINING_MARK, '').toLowerCase();
}

/** A title that is one of these single words is too common to count as a mention. */
export const STOP_WORDS: ReadonlySet<string> = new Set(
  (
    'the and for are but not you all any can was one new old now how why what who this that with from have will ' +
    'todo todos task tasks note notes page pages home index list ideas draft misc inbox test data plan work personal ' +
    'project projects meeting meetings journal daily today tomorrow yesterday untitled archive resources areas area ' +
    'reading links docs info'
  ).split(' '),
);

/** FTS5 string literal: the text in double quotes, inner double quotes doubled, so no query syntax survives. */
export function ftsQuote(text: string): string {
  return '"' + text.replace(/"/g, '""') + '"';
}
