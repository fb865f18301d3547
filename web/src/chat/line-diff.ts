// The line diff a change card shows: a longest-common-subsequence table over lines. The table is quadratic, so
// past 400 lines on either side the card shows the old text removed and the new one added instead.

export interface DiffLine {
  id: string;
  kind: 'same' | 'removed' | 'added';
  text: string;
}

export const DIFF_LINES = 400;

const linesOf = (text: string) => text.replace(/\r\n/g, '\n').split('\n');

export function lineDiff(before: string, after: string): DiffLine[] {
  const old = linesOf(before);
  const now = linesOf(after);
  const out: DiffLine[] = [];
  const push = (kind: DiffLine['kind'], text: string) => out.push({ id: String(out.length), kind, text });
  if (old.length > DIFF_LINES || now.length > DIFF_LINES) {
    for (const line of old) push('removed', line);
    for (const line of now) push('added', line);
    return out;
  }
  // common[i][j]: the longest common run of old[i…] and now[j…].
  const width = now.length + 1;
  const common = new Uint16Array((old.length + 1) * width);
  for (let i = old.length - 1; i >= 0; i -= 1) {
    for (let j = now.length - 1; j >= 0; j -= 1) {
      common[i * width + j] = old[i] === now[j] ? common[(i + 1) * width + j + 1]! + 1 : Math.max(common[(i + 1) * width + j]!, common[i * width + j + 1]!);
    }
  }
  let i = 0;
  let j = 0;
  while (i < old.length || j < now.length) {
    if (i < old.length && j < now.length && old[i] === now[j]) {
      push('same', old[i++]!);
      j += 1;
    } else if (j >= now.length || (i < old.length && common[(i + 1) * width + j]! >= common[i * width + j + 1]!)) {
      // On a tie the removal comes first.
      push('removed', old[i++]!);
    } else push('added', now[j++]!);
  }
  return out;
}
