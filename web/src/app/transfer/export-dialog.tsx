// "Export workspace": the whole workspace as Markdown, CSV and files; asks what to do when the files are too many.
import { useState } from 'react';
import { toast } from 'sonner';
import { saveFile } from '../../platform/save-file';
import type { ExportFilesMode } from '../../transfer/export/export-markdown';
import { exportSummary } from '../../transfer/export/export-summary';
import { transferErrorText } from '../../transfer/transfer-error';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Spinner } from '../../ui/spinner';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { tooLargeText } from './export-flow';
import { useWorkspaceExport } from '../../navigation/node-menu/use-node-export';

type State =
  | { kind: 'ready' }
  | { kind: 'running'; done: number; total: number }
  | { kind: 'too-large'; totalBytes: number; totalCount: number }
  | { kind: 'failed'; text: string };

export function ExportDialog({ onClose }: { onClose: () => void }) {
  const { workspaceId, info } = useWorkspace();
  const { run } = useWorkspaceExport();
  const [state, setState] = useState<State>({ kind: 'ready' });
  const running = state.kind === 'running';

  async function start(mode: ExportFilesMode) {
    setState({ kind: 'running', done: 0, total: 0 });
    try {
      const result = await run({ kind: 'workspace', workspaceId }, mode, ({ done, total }) => setState({ kind: 'running', done, total }));
      if (result.kind === 'too-large') {
        setState({ kind: 'too-large', totalBytes: result.totalBytes, totalCount: result.totalCount });
        return;
      }
      await saveFile(result.blob, result.fileName);
      const summary = exportSummary(result);
      toast.success(summary.title, { description: summary.description });
      onClose();
    } catch (error) {
      setState({ kind: 'failed', text: transferErrorText(error) });
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && !running && onClose()}>
      <DialogContent
        title="Export workspace"
        description={`Download “${info.name}” as standard Markdown files, CSV databases, and attached files in a ZIP archive.`}
        size="md"
        data-export-dialog=""
        onEscapeKeyDown={(event) => running && event.preventDefault()}
        onPointerDownOutside={(event) => running && event.preventDefault()}
      >
        {state.kind === 'too-large' ? (
          <div className="mt-4" data-too-large>
            <p className="text-sm font-semibold">Attached files exceed 500 MB</p>
            <p className="mt-1 text-sm opacity-80">{tooLargeText(state.totalBytes, state.totalCount)}</p>
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="outline" onClick={() => void start('full')}>
                Include all files anyway
              </Button>
              <Button autoFocus onClick={() => void start('none')}>
                Export Markdown & CSV only
              </Button>
            </div>
          </div>
        ) : (
          <>
            {running && (
              <div className="mt-4" data-export-progress>
                <p className="text-sm">
                  {state.done} / {state.total}
                </p>
                <div className="mt-1 h-1.5 w-full rounded bg-black/10">
                  <div className="h-1.5 rounded bg-current" style={{ width: `${state.total ? (100 * state.done) / state.total : 0}%` }} />
                </div>
              </div>
            )}
            {state.kind === 'failed' && (
              <p role="alert" className="mt-4 text-sm text-red-600">
                {state.text}
              </p>
            )}
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="ghost" disabled={running} onClick={onClose}>
                Cancel
              </Button>
              <Button disabled={running} onClick={() => void start('auto')}>
                {running && <Spinner />}
                {running ? 'Exporting…' : 'Export Markdown & CSV'}
              </Button>
            </div>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
