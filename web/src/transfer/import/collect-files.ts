// The picked files as one list: every ZIP replaced by its entries, and for Notion the export archives nested in it
// opened too, one level deep, within the outer archive's limits.
import { readZip, ZIP_MAX_ENTRIES, ZIP_MAX_UNCOMPRESSED_BYTES, type ImportFile } from '../zip-reader';
import { extensionOf, fileNameOf, stemOf } from './import-paths';

const NESTED_EXPORT = /(?:^|_)export(?:block)?-.*\.zip$/i;

export interface CollectOptions {
  unwrapNestedNotionZip?: boolean;
}

export async function collectImportFiles(
  files: readonly ImportFile[],
  options: CollectOptions = {},
): Promise<{ files: ImportFile[]; inferredRootName?: string }> {
  const out: ImportFile[] = [];
  for (const file of files) {
    if (extensionOf(file.path) !== 'zip') {
      out.push(file);
      continue;
    }
    const entries = readZip(await file.bytes());
    if (!options.unwrapNestedNotionZip) {
      out.push(...entries);
      continue;
    }
    const nested = entries.filter(
      (entry) => extensionOf(entry.path) === 'zip' && (entries.length === 1 || NESTED_EXPORT.test(fileNameOf(entry.path))),
    );
    let count = entries.length;
    let bytes = entries.reduce((sum, entry) => sum + entry.size, 0);
    for (const entry of entries) {
      if (!nested.includes(entry)) {
        out.push(entry);
        continue;
      }
      // The nested archive's entries count against what the outer one may still hold.
      bytes -= entry.size;
      count -= 1;
      const inner = readZip(entry.data, {
        maxEntries: Math.max(0, ZIP_MAX_ENTRIES - count),
        maxUncompressedBytes: Math.max(0, ZIP_MAX_UNCOMPRESSED_BYTES - bytes),
      });
      count += inner.length;
      bytes += inner.reduce((sum, item) => sum + item.size, 0);
      out.push(...inner);
    }
  }
  const single = files.length === 1 && extensionOf(files[0].path) === 'zip';
  return single ? { files: out, inferredRootName: stemOf(files[0].path) } : { files: out };
}
