// The node menu's export: no dialog, a notice "Exporting…" that becomes the result.
import type { ExportResult } from './export-markdown';
import { exportSummary } from './export-summary';
import { transferErrorText } from '../transfer-error';

export const TOO_LARGE_NOTICE = 'Export exceeds 500 MB of files';
export const TOO_LARGE_HINT = 'Open Settings → Import & export to export Markdown & CSV only or include all files.';

export interface Notices {
  /** Shows a running notice; the returned id is handed to the result. */
  running(text: string): string | number;
  success(id: string | number, title: string, description?: string): void;
  error(id: string | number, title: string, description?: string): void;
}

export interface QuickExportDeps {
  run(): Promise<ExportResult>;
  notices: Notices;
  save(blob: Blob, name: string): Promise<void>;
}

/** Files mode "auto"; too many files point to the settings, where the dialog offers the choice. */
export async function quickExport(deps: QuickExportDeps): Promise<void> {
  const id = deps.notices.running('Exporting…');
  try {
    const result = await deps.run();
    if (result.kind === 'too-large') {
      deps.notices.error(id, TOO_LARGE_NOTICE, TOO_LARGE_HINT);
      return;
    }
    await deps.save(result.blob, result.fileName);
    const summary = exportSummary(result);
    deps.notices.success(id, summary.title, summary.description);
  } catch (error) {
    deps.notices.error(id, `Could not export: ${transferErrorText(error)}`);
  }
}

