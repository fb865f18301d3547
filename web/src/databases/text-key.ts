// The comparison key of names and searched text: case and accents do not count ("Ä" finds "a").

const ASCII = /^[\x00-\x7f]*$/;
const MARKS = /\p{M}/gu;

export function textKey(text: string): string {
  if (ASCII.test(text)) return text.toLowerCase();
  return text.normalize('NFD').replace(MARKS, '').toLowerCase();
}
