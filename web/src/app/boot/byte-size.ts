// The restore screen's progress line.
import { formatByteSize } from '../../ui/byte-size';

export function formatRestoreProgress(rows: number, bytes: number, locale?: string): string {
  return `${rows.toLocaleString(locale)} items, ${formatByteSize(bytes)}`;
}
