// The words of the encryption settings that depend on something: the reset warning and its typed gate, and the
// count of encrypted pages the reset and the members page warn about.
import type * as Y from 'yjs';
import { nodesMap } from '../../model/node-record';

export const RESET_WORD = 'RESET';

export const resetAllowed = (typed: string) => typed.trim() === RESET_WORD;

/**
 * The warning before a reset. `othersHoldKeys` unknown counts as nobody: the stronger warning is the safe one when
 * who else holds the keys cannot be told.
 */
export function resetWarning(encryptedPages: number, workspace: string, othersHoldKeys: boolean | undefined): string {
  if (encryptedPages === 0) return 'You get a new key and passphrase. In each workspace, a member who has the keys must approve you again.';
  if (othersHoldKeys === true) {
    return encryptedPages === 1
      ? `1 encrypted page in ${workspace} stays locked for you until a member who has the keys approves you again.`
      : `${encryptedPages} encrypted pages in ${workspace} stay locked for you until a member who has the keys approves you again.`;
  }
  return `Nobody else has the keys to ${workspace}: its ${encryptedPages === 1 ? '1 encrypted page' : encryptedPages + ' encrypted pages'} will be unreadable for everyone, for good.`;
}

export function encryptedPageCount(index: Y.Doc): number {
  let count = 0;
  nodesMap(index).forEach((node) => {
    if (node.get('encrypted') === true) count++;
  });
  return count;
}
