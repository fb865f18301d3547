// Exports of the open workspace through its store and document manager: the node menu's quick export and the
// runner the settings dialog drives.
import { useCallback } from 'react';
import { toast } from 'sonner';
import { saveFile } from '../../platform/save-file';
import type { ExportFilesMode, ExportScope } from '../../transfer/export/export-markdown';
import { exportWorkspace } from '../../transfer/export/export-workspace';
import { quickExport, type Notices } from '../../transfer/export/quick-export';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';

const toastNotices: Notices = {
  running: (text) => toast.loading(text),
  success: (id, title, description) => void toast.success(title, { id, description }),
  error: (id, title, description) => void toast.error(title, { id, description }),
};

export function useWorkspaceExport() {
  const { ctx } = useStore();
  const { workspaceId, docs, info } = useWorkspace();
  const run = useCallback(
    (scope: ExportScope, filesMode: ExportFilesMode, onProgress?: (progress: { done: number; total: number }) => void) =>
      exportWorkspace({ store: ctx.store, docs, workspaceId, synced: info.server === true, scope, filesMode, onProgress }),
    [ctx, docs, workspaceId, info],
  );
  const quick = useCallback(
    (scope: ExportScope) => void quickExport({ run: () => run(scope, 'auto'), notices: toastNotices, save: saveFile }),
    [run],
  );
  return { run, quick };
}
