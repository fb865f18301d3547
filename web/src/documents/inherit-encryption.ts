// Whether a new page or database starts encrypted: under an encrypted page or database it must, and so must any
// new page of a person who asked for encrypted new pages (rows follow their database instead). When encrypted
// pages are locked on this device it cannot be, so it stays plain and the person is told.
import type { NodeRecord } from '../model/node-record';

export const LOCKED_NEW_PAGE = "This page isn't encrypted because encrypted pages are locked on this device. Unlock them, then encrypt it from the page menu.";

export interface InheritedEncryption {
  encrypted: boolean;
  notice?: string;
}

export function inheritEncryption(parent: Pick<NodeRecord, 'kind' | 'encrypted'> | null, options: { encryptNewPages: boolean; pagesOpen: boolean }): InheritedEncryption {
  const parentEncrypted = parent !== null && parent.kind !== 'folder' && parent.encrypted === true;
  if (!parentEncrypted && (!options.encryptNewPages || parent?.kind === 'database')) return { encrypted: false };
  return options.pagesOpen ? { encrypted: true } : { encrypted: false, notice: LOCKED_NEW_PAGE };
}
