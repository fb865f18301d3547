// The notice shown after an export: the file's name, and what was left out of it.
import type { ExportResult } from './export-markdown';

export function exportSummary(result: Extract<ExportResult, { kind: 'file' }>): { title: string; description?: string } {
  const omitted = result.report.omittedFiles.length;
  const encrypted = result.report.skippedEncrypted ?? 0;
  const parts: string[] = [];
  if (omitted > 0) parts.push(omitted === 1 ? '1 file was omitted.' : `${omitted} files were omitted.`);
  if (encrypted > 0) {
    parts.push(
      encrypted === 1
        ? '1 encrypted page was left out. Unlock them on this device to include them.'
        : `${encrypted} encrypted pages were left out. Unlock them on this device to include them.`,
    );
  }
  const title = `Exported ${result.fileName}`;
  return parts.length ? { title, description: parts.join(' ') } : { title };
}
