// Text order for names and titles: digit runs compare as numbers ("item 9" before "item 10") and ASCII letters
// without case; anything else falls back to the locale's collation for the whole texts.

const NATURAL_LANGUAGES = new Set(['en', 'de', 'fr', 'id', 'it', 'nl', 'pt']);
const collators = new Map<string, Intl.Collator>();

export function collator(locale: string): Intl.Collator {
  let found = collators.get(locale);
  if (!found) {
    found = new Intl.Collator(locale, { numeric: true, sensitivity: 'base' });
    collators.set(locale, found);
  }
  return found;
}

const isDigit = (code: number) => code >= 48 && code <= 57;
const isPlain = (code: number) => code === 32 || isDigit(code) || (code >= 97 && code <= 122);
const isAsciiLetter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
const fold = (code: number) => (code >= 65 && code <= 90 ? code + 32 : code);

function naturalCompare(a: string, b: string, collate: Intl.Collator): number {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const ca = a.charCodeAt(i);
    const cb = b.charCodeAt(j);
    if (isDigit(ca) && isDigit(cb)) {
      let ei = i;
      let ej = j;
      while (ei < a.length && isDigit(a.charCodeAt(ei))) ei++;
      while (ej < b.length && isDigit(b.charCodeAt(ej))) ej++;
      let si = i;
      let sj = j;
      while (si < ei - 1 && a.charCodeAt(si) === 48) si++;
      while (sj < ej - 1 && b.charCodeAt(sj) === 48) sj++;
      const lengths = ei - si - (ej - sj);
      if (lengths !== 0) return lengths;
      for (; si < ei; si++, sj++) {
        const d = a.charCodeAt(si) - b.charCodeAt(sj);
        if (d !== 0) return d;
      }
      i = ei;
      j = ej;
      continue;
    }
    const fa = fold(ca);
    const fb = fold(cb);
    if (!isPlain(fa) || !isPlain(fb)) return collate.compare(a, b);
    if (fa !== fb) {
      const rest = (text: string, at: number) => /[^\x00-\x7f]/.test(text.slice(at));
      if (rest(a, i) || rest(b, j)) return collate.compare(a, b);
      return fa - fb;
    }
    i++;
    j++;
  }
  if (i >= a.length && j >= b.length) return 0;
  const longer = i < a.length ? a : b;
  const next = longer.charCodeAt(i < a.length ? i : j);
  if (next === 32 || isDigit(next) || isAsciiLetter(next)) return i < a.length ? 1 : -1;
  return collate.compare(a, b);
}

/** A comparison of texts for the locale. */
export function textComparer(locale: string): (a: string, b: string) => number {
  const collate = collator(locale);
  const language = locale.split('-')[0].toLowerCase();
  if (!NATURAL_LANGUAGES.has(language)) return (a, b) => collate.compare(a, b);
  return (a, b) => naturalCompare(a, b, collate);
}
