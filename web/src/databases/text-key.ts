// The comparison key of names and searched text: case and accents do not count ("Ä" finds "a").
import { foldWord } from '../store/search/words';

const ASCII = /^[\x00-\x7f]*$/;

export function textKey(text: string): string {
  return ASCII.test(text) ? text.toLowerCase() : foldWord(text);
}
