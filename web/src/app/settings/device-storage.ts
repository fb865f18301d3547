// The words of the Storage page's device rows, from the store's state, the host and the browser.
import type { MirrorStatus } from '../../store/protocol';

export const DEVICE_STORAGE_TEXT = {
  section: 'Storage',
  saved: 'Saved on this device',
  savedDesktop: 'Your notes are stored in the app, on this computer.',
  savedBrowser: 'Your notes are stored in this browser, on this device.',
  notSaved: "This window can't save notes. They will be lost when it closes.",
  inApp: 'Stored in the app',
  direct: "Notes are stored directly in the app's database file on your computer.",
  mirrored: "Notes are also kept in the app's own storage, which isn't cleared with the app's web data, and backup tools like Time Machine copy it.",
  problem: 'Storage problem',
  persistent: 'Persistent storage',
  notProtected: 'Not protected: this browser may delete your notes if the disk fills up. Protect them, and keep a backup.',
  protectedHelp: 'Asks the browser not to clear your notes when space runs low.',
  protect: 'Protect notes',
  backUp: 'Back up',
  usage: 'Usage',
  unavailable: 'Unavailable',
  searchIndex: 'Search index',
};

const MIRROR_LABELS: Record<MirrorStatus['state'], string> = {
  on: 'Up to date',
  copying: 'Copying...',
  retrying: 'Retrying',
  stopped: 'Stopped',
  off: 'Off',
};

/** The mirror's state as the row shows it; the last three need the person's attention. */
export function mirrorLabel(state: MirrorStatus['state']): { text: string; warn: boolean } {
  return { text: MIRROR_LABELS[state], warn: state === 'retrying' || state === 'stopped' || state === 'off' };
}

export function persistenceLabel(persistent: boolean | null): string {
  return persistent === true ? 'Granted' : persistent === false ? 'Not protected' : 'Unknown';
}

export function pagesText(pages: number): string {
  return pages === 1 ? '1 page' : `${pages} pages`;
}

export function searchIndexHelp(paletteKeys: string | null): string {
  return 'Page titles and text, searchable offline ' + (paletteKeys ? 'with ' + paletteKeys : 'from Search') + '.';
}
