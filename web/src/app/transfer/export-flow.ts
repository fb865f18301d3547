// The texts of the export dialog.
import { formatByteSize } from '../../ui/byte-size';

export function tooLargeText(totalBytes: number, totalCount: number): string {
  const files = totalCount === 1 ? 'file' : 'files';
  return `This workspace references ${formatByteSize(totalBytes)} across ${totalCount} ${files}. Choose whether to skip attachments or include all of them in the archive.`;
}
