// The ranges of a transaction's document that its steps changed, for plugins that look only at what changed.

import type { Transaction } from '@tiptap/pm/state';

/** Calls `visit` with each changed range [from, to) of the transaction's new document. */
export function forEachChangedRange(tr: Transaction, visit: (from: number, to: number) => void): void {
  tr.mapping.maps.forEach((map, index) => {
    const rest = tr.mapping.slice(index + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      visit(rest.map(newStart, -1), Math.min(rest.map(newEnd, 1), tr.doc.content.size));
    });
  });
}
