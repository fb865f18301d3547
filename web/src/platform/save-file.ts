// Hands bytes made in the page to the user as a file. Inside the desktop host the bytes go to the native save
// dialog as the raw body of `save_file`; in a plain browser they become a download. Every feature calls `saveFile`.
import { getNativePlatform } from './load';

/** The host side of saving: the native platform's `saveFile` member. */
export interface FileSavingHost {
  saveFile(name: string, blob: Blob): Promise<void>;
}

/** The command channel's call, as the host's `saveFile` needs it. */
export type InvokeRaw = (
  command: string,
  args?: Record<string, unknown>,
  options?: { rawBody?: Uint8Array; headers?: Record<string, string> },
) => Promise<unknown>;

/** How long a download's object URL stays alive: long enough for the browser to start reading it. */
export const DOWNLOAD_URL_LIFETIME_MS = 60000;

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The name as the "x-file-name" header carries it: URI-component percent-encoding, so the header is visible ASCII.
 * A lone surrogate has no UTF-8 form (encodeURIComponent would throw), so it becomes U+FFFD as any bad text does.
 */
export function fileNameHeader(name: string): string {
  return encodeURIComponent(name.replace(LONE_SURROGATE, '\uFFFD'));
}

/** The host's save: resolves with nothing whether the file was written or the dialog cancelled. */
export async function saveFileThroughHost(invoke: InvokeRaw, name: string, blob: Blob): Promise<void> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await invoke('save_file', undefined, { rawBody: bytes, headers: { 'x-file-name': fileNameHeader(name) } });
}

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
  host: FileSavingHost | null = getNativePlatform(),
): Promise<void> {
  if (host) {
    await host.saveFile(name, blob);
    return;
  }
  downloadFile(blob, name);
}
