// The quick search of a view: title and text cells by key, or a unique-id number ("ZQ-7" or "7").
import type { PropertyRecord, RowRecord } from './layout';
import { textKey } from './text-key';

const NUMBER_WITH_PREFIX = /^([A-Za-z][A-Za-z0-9]{0,9})-([1-9]\d{0,8})$/;
const NUMBER_ALONE = /^[1-9]\d{0,8}$/;

export function searchTest(
  term: string | undefined,
  properties: readonly PropertyRecord[],
): ((row: RowRecord) => boolean) | null {
  const trimmed = (term ?? '').trim();
  const key = textKey(trimmed);
  if (key === '') return null;
  const texts = properties.filter((property) => property.type === 'title' || property.type === 'text').map((p) => p.id);
  const unique = properties.find((property) => property.type === 'unique_id');
  let number: number | undefined;
  if (unique) {
    const prefixed = NUMBER_WITH_PREFIX.exec(trimmed);
    if (prefixed && unique.prefix !== undefined && prefixed[1].toUpperCase() === unique.prefix)
      number = Number(prefixed[2]);
    else if (NUMBER_ALONE.test(trimmed)) number = Number(trimmed);
  }
  return (row) => {
    if (number !== undefined && row.number === number) return true;
    for (const id of texts) {
      const cell = row.cells[id];
      if (typeof cell === 'string' && textKey(cell).includes(key)) return true;
    }
    return false;
  };
}
