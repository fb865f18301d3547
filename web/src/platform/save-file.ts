// Hands bytes made in the page to the user as a file. Inside the desktop host the bytes go to the native save
// dialog (save-dialog.ts); in a plain browser they become a download. Every feature calls `saveFile`.
import { getNativePlatform } from './load';
import type { NativePlatform } from './native-platform';

/** How long a download's object URL stays alive: long enough for the browser to start reading it. */
export const DOWNLOAD_URL_LIFETIME_MS = 60000;

/** A plain browser's save: a hidden download link, clicked once. */
export function downloadFile(blob: Blob, name: string, doc: Document = document): void {
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  doc.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/**
 * Saves the blob under the suggested name through the native platform when there is one, else as a download.
 * Resolves the same way whether the user saved or cancelled; a host failure rejects with its text.
 */
export async function saveFile(
  blob: Blob,
  name: string,
  host: Pick<NativePlatform, 'saveFile'> | null = getNativePlatform(),
): Promise<void> {
  if (host) {
    await host.saveFile(name, blob);
    return;
  }
  downloadFile(blob, name);
}
