// Snippets come from FTS5's snippet() with U+0001 before and U+0002 after each matched run. The markers are control
// characters that the tokenizer never keeps, so they cannot collide with text a person wrote in a block.

export const MATCH_OPEN = '\u0001';
export const MATCH_CLOSE = '\u0002';

export interface MarkedText {
  snippet: string;
  ranges: [number, number][];
}

/** Removes the markers and returns the [start, end) ranges of the non-empty marked runs in the cleaned text. */
export function readMarkedSnippet(marked: string): MarkedText {
  let snippet = '';
  const ranges: [number, number][] = [];
  let openAt = -1;
  for (const char of marked) {
    if (char === MATCH_OPEN) {
      openAt = snippet.length;
    } else if (char === MATCH_CLOSE) {
      if (openAt >= 0 && snippet.length > openAt) ranges.push([openAt, snippet.length]);
      openAt = -1;
    } else {
      snippet += char;
    }
  }
  return { snippet, ranges };
}
