// The host's half of saving a file: the bytes go to the native save dialog as the raw body of `save_file`, the
// suggested name in the "x-file-name" header.
import type { Invoke } from './bridge';

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The name as the "x-file-name" header carries it: URI-component percent-encoding, so the header is visible ASCII.
 * A lone surrogate has no UTF-8 form (encodeURIComponent would throw), so it becomes U+FFFD as any bad text does.
 */
export function fileNameHeader(name: string): string {
  return encodeURIComponent(name.replace(LONE_SURROGATE, '\uFFFD'));
}

/** Resolves with nothing whether the file was written or the dialog cancelled. */
export async function saveThroughDialog(invoke: Invoke, name: string, blob: Blob): Promise<void> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  await invoke('save_file', undefined, { rawBody: bytes, headers: { 'x-file-name': fileNameHeader(name) } });
}
