// Import files for tests: text or bytes under a path, and a ZIP of them.
import { ZipWriter } from '../../zip-writer';
import type { ImportFile } from '../../zip-reader';

export function file(path: string, content: string | Uint8Array, size?: number): ImportFile {
  const data = typeof content === 'string' ? new TextEncoder().encode(content) : content;
  return { path, size: size ?? data.length, bytes: async () => data };
}

export function zipOf(path: string, files: Record<string, string | Uint8Array>): ImportFile {
  const zip = new ZipWriter();
  for (const [name, content] of Object.entries(files)) zip.add(name, content);
  return file(path, zip.finish());
}

export async function blobFile(path: string, blob: Blob): Promise<ImportFile> {
  return file(path, new Uint8Array(await blob.arrayBuffer()));
}
