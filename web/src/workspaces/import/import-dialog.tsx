// "Import notes": pick where the notes come from and the files, review the plan, choose where it goes, import.
import { useRef, useState } from 'react';
import type * as Y from 'yjs';
import { toast } from 'sonner';
import type { DocManager } from '../../documents/doc-manager';
import { refreshStoreMarker } from '../../store/client/store-marker';
import type { ImportPhase, ImportResult } from '../../transfer/import/execute-plan';
import { groupWarnings, IMPORT_ACCEPT, IMPORT_SOURCES, importNotice, PHASE_TEXT } from '../../transfer/import/import-texts';
import type { ImportPlan, ImportSource } from '../../transfer/import/plan';
import { planImport } from '../../transfer/import/plan-import';
import { runImport } from '../../transfer/import/run-import';
import { transferErrorText } from '../../transfer/transfer-error';
import type { ImportFile } from '../../transfer/zip-reader';
import { Button } from '../../ui/button';
import { formatByteSize } from '../../ui/byte-size';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Spinner } from '../../ui/spinner';
import { useStore } from '../store-context';

export interface OpenWorkspace {
  workspaceId: string;
  name: string;
  indexDoc: Y.Doc;
  userDoc: Y.Doc;
  userId: string;
  docs: DocManager;
  readOnly: boolean;
}

type Step =
  | { kind: 'pick' }
  | { kind: 'preview' }
  | { kind: 'importing'; phase: ImportPhase; done: number; total: number; cancelling: boolean };

/** A picked file as an import file: its path inside the picked folder, "/"-separated. */
export function pickedFile(file: File, inFolder: boolean): ImportFile {
  const relative = (inFolder && file.webkitRelativePath ? file.webkitRelativePath : file.name).replace(/\\/g, '/').replace(/^\/+/, '');
  const path = inFolder && relative.includes('/') ? relative.slice(relative.indexOf('/') + 1) : relative;
  return { path, size: file.size, bytes: async () => new Uint8Array(await file.arrayBuffer()) };
}

export function ImportDialog({
  workspace,
  onClose,
  onImported,
}: {
  workspace?: OpenWorkspace;
  onClose: () => void;
  onImported?: (result: ImportResult, destination: 'folder' | 'new-workspace') => void;
}) {
  const { ctx, workspaces } = useStore();
  const [source, setSource] = useState<ImportSource>('obsidian');
  const [step, setStep] = useState<Step>({ kind: 'pick' });
  const [plan, setPlan] = useState<ImportPlan | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [destination, setDestination] = useState<'folder' | 'new-workspace'>(workspace && !workspace.readOnly ? 'folder' : 'new-workspace');
  const [name, setName] = useState('');
  const [showWarnings, setShowWarnings] = useState(false);
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const abort = useRef<AbortController | null>(null);
  const importing = step.kind === 'importing';

  async function picked(list: FileList | null, inFolder: boolean) {
    if (!list?.length) return;
    setReading(true);
    setError(null);
    try {
      const next = await planImport(source, [...list].map((file) => pickedFile(file, inFolder)));
      setPlan(next);
      setName(next.rootName);
      setStep({ kind: 'preview' });
    } catch (caught) {
      setError(transferErrorText(caught));
    } finally {
      setReading(false);
    }
  }

  async function start() {
    if (!plan) return;
    const controller = new AbortController();
    abort.current = controller;
    setError(null);
    setStep({ kind: 'importing', phase: 'structure', done: 0, total: 0, cancelling: false });
    try {
      const result = await runImport({
        store: ctx.store,
        workspaces,
        docs: workspace?.docs,
        plan,
        destination,
        name,
        workspaceId: workspace?.workspaceId,
        indexDoc: workspace?.indexDoc,
        userDoc: workspace?.userDoc,
        userId: workspace?.userId,
        signal: controller.signal,
        refreshMarker: refreshStoreMarker,
        onProgress: ({ phase, done, total }) =>
          setStep((current) => ({ kind: 'importing', phase, done, total, cancelling: current.kind === 'importing' && current.cancelling })),
      });
      const notice = importNotice(result);
      if (result.cancelled) toast(notice.title, { description: notice.description });
      else toast.success(notice.title, { description: notice.description });
      onClose();
      onImported?.(result, destination);
    } catch (caught) {
      setError(transferErrorText(caught));
      setStep({ kind: 'preview' });
    } finally {
      abort.current = null;
    }
  }

  function cancelImport() {
    abort.current?.abort();
    setStep((current) => (current.kind === 'importing' ? { ...current, cancelling: true } : current));
  }

  const description =
    step.kind === 'pick'
      ? 'Choose where your notes come from and pick a ZIP archive, files, or a folder.'
      : step.kind === 'preview'
        ? 'Review what will be imported and choose where to put it.'
        : 'Importing your notes into Norvane.';
  const summary = plan?.summary;
  const empty = !plan || plan.nodes.length + plan.blobs.length === 0;

  return (
    <Dialog open onOpenChange={(open) => !open && !importing && onClose()}>
      <DialogContent
        title="Import notes"
        description={description}
        size="md"
        data-import-dialog=""
        onEscapeKeyDown={(event) => importing && event.preventDefault()}
        onPointerDownOutside={(event) => importing && event.preventDefault()}
      >
        {step.kind === 'pick' && (
          <div className="mt-4 flex flex-col gap-2" data-step="pick">
            <div role="radiogroup" aria-label="Source" className="flex flex-col gap-2">
              {IMPORT_SOURCES.map((entry) => (
                <label key={entry.source} className="flex cursor-pointer gap-2 rounded-md border border-[var(--nv-border,#d4d4d8)] p-2 text-sm">
                  <input type="radio" name="import-source" value={entry.source} checked={source === entry.source} onChange={() => setSource(entry.source)} />
                  <span>
                    <span className="font-medium">{entry.label}</span>
                    <span className="block opacity-70">{entry.hint}</span>
                  </span>
                </label>
              ))}
            </div>
            <div className="mt-3 flex justify-end gap-2">
              <Button variant="outline" disabled={reading} onClick={() => folderInput.current?.click()}>
                Pick folder
              </Button>
              <Button disabled={reading} onClick={() => filesInput.current?.click()}>
                {reading && <Spinner />}
                {reading ? 'Reading files…' : 'Pick files or ZIP'}
              </Button>
            </div>
            <input ref={filesInput} type="file" multiple accept={IMPORT_ACCEPT} hidden data-import-files onChange={(event) => {
              const list = event.target.files;
              void picked(list, false).finally(() => (event.target.value = ''));
            }} />
            <input ref={folderInput} type="file" multiple hidden data-import-folder {...{ webkitdirectory: '' }} onChange={(event) => {
              const list = event.target.files;
              void picked(list, true).finally(() => (event.target.value = ''));
            }} />
          </div>
        )}
        {step.kind === 'preview' && summary && (
          <div className="mt-4 flex flex-col gap-3 text-sm" data-step="preview">
            <dl className="grid grid-cols-2 gap-x-4 gap-y-1" data-summary>
              <dt>Folders</dt>
              <dd>{summary.folders}</dd>
              <dt>Pages</dt>
              <dd>{summary.pages}</dd>
              <dt>Canvases</dt>
              <dd>{summary.canvases}</dd>
              <dt>Databases</dt>
              <dd>{summary.databases}</dd>
              <dt>Database rows</dt>
              <dd>{summary.rows}</dd>
              <dt>Files</dt>
              <dd>
                {summary.files} ({formatByteSize(summary.totalFileBytes)})
              </dd>
            </dl>
            {plan!.warnings.length > 0 && (
              <div data-warnings>
                <button type="button" className="font-medium" aria-expanded={showWarnings} onClick={() => setShowWarnings(!showWarnings)}>
                  Warnings ({plan!.warnings.length})
                </button>
                {showWarnings &&
                  groupWarnings(plan!.warnings).map((group) => (
                    <div key={group.code} className="mt-2" data-warning-group={group.code}>
                      <p className="font-medium">{group.label}</p>
                      <ul className="ml-4 list-disc opacity-80">
                        {group.items.map((item, i) => (
                          <li key={i}>{item.path ?? item.message}</li>
                        ))}
                      </ul>
                    </div>
                  ))}
              </div>
            )}
            <div role="radiogroup" aria-label="Destination" className="flex flex-col gap-2">
              {workspace && !workspace.readOnly && (
                <label className="flex gap-2">
                  <input type="radio" name="import-destination" checked={destination === 'folder'} onChange={() => setDestination('folder')} />
                  <span>
                    <span className="font-medium">New folder in “{workspace.name}”</span>
                    <span className="block opacity-70">Keeps everything in one top-level folder</span>
                  </span>
                </label>
              )}
              <label className="flex gap-2">
                <input type="radio" name="import-destination" checked={destination === 'new-workspace'} onChange={() => setDestination('new-workspace')} />
                <span>
                  <span className="font-medium">New workspace</span>
                  <span className="block opacity-70">Creates a separate local workspace</span>
                </span>
              </label>
            </div>
            <label className="flex flex-col gap-1 font-medium">
              {destination === 'folder' ? 'Folder name' : 'Workspace name'}
              <input value={name} onChange={(event) => setName(event.target.value)} className="rounded-md border border-[var(--nv-border,#d4d4d8)] bg-transparent px-3 py-2 font-normal" />
            </label>
            <div className="mt-2 flex justify-end gap-2">
              <Button variant="ghost" onClick={() => setStep({ kind: 'pick' })}>
                Back
              </Button>
              <Button variant="ghost" onClick={onClose}>
                Cancel
              </Button>
              <Button disabled={empty} onClick={() => void start()}>
                Import
              </Button>
            </div>
          </div>
        )}
        {step.kind === 'importing' && (
          <div className="mt-4 flex flex-col gap-2 text-sm" data-step="importing">
            <p>
              Importing… <span data-phase>{PHASE_TEXT[step.phase]}</span>
            </p>
            <div className="h-1.5 w-full rounded bg-black/10">
              <div className="h-1.5 rounded bg-current" style={{ width: `${step.total ? (100 * step.done) / step.total : 0}%` }} />
            </div>
            <div className="flex justify-end">
              <Button variant="outline" disabled={step.cancelling} onClick={cancelImport}>
                {step.cancelling ? 'Cancelling…' : 'Cancel'}
              </Button>
            </div>
          </div>
        )}
        {error && (
          <p role="alert" className="mt-3 text-sm text-red-600">
            {error}
          </p>
        )}
      </DialogContent>
    </Dialog>
  );
}
