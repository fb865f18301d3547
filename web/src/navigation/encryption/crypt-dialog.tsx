// The dialog that encrypts or decrypts a node with what lies below it: what changes, the box for the sub-pages or
// rows, progress over longer runs, and how far a failed run got with a way to try again.
import { useMemo, useState } from 'react';
import type * as Y from 'yjs';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { collectTargets, type Target } from '../../sync/sealed/targets';
import type { CryptResult, Progress } from '../../sync/sealed/crypt-steps';
import { CRYPT_DONE, cryptDialogTexts, cryptFailureText, PROGRESS_AFTER, type CryptMode } from './crypt-texts';

export interface CryptDialogProps {
  mode: CryptMode;
  node: { id: string; kind: 'page' | 'database'; title: string; encrypted: boolean };
  index: Y.Doc;
  run(mode: CryptMode, targets: Target[], onProgress: Progress): Promise<CryptResult>;
  onDone(notice: string): void;
  onClose(): void;
}

export function CryptDialog({ mode, node, index, run, onDone, onClose }: CryptDialogProps) {
  const from = mode === 'decrypt';
  const selfChanges = node.encrypted === from;
  const all = useMemo(() => collectTargets(index, node.id, { encrypted: from, withChildren: true }), [index, node.id, from]);
  const texts = cryptDialogTexts({ mode, kind: node.kind, title: node.title, selfChanges, rows: all.rows, subPages: all.subPages });
  const [withChildren, setWithChildren] = useState(texts.box?.checked ?? true);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // With the page already in the target state, its sub-pages always go; a box unchecked leaves them.
  const targets = useMemo(
    () => collectTargets(index, node.id, { encrypted: from, withChildren: !selfChanges || withChildren }).targets,
    [index, node.id, from, selfChanges, withChildren],
  );

  async function start() {
    setBusy(true);
    setFailure(null);
    setProgress(null);
    try {
      const result = await run(mode, targets, (done, total) => setProgress({ done, total }));
      if (result.error !== undefined) setFailure(cryptFailureText(mode, result.done, result.total, result.error));
      else {
        onDone(CRYPT_DONE[mode]);
        onClose();
      }
    } finally {
      setBusy(false);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title={texts.title} description={texts.body} data-crypt-dialog={mode}>
        {texts.box && (
          <label className="mt-3 flex items-center gap-2 text-sm">
            <input type="checkbox" checked={texts.box.disabled ? true : withChildren} disabled={texts.box.disabled || busy} onChange={(event) => setWithChildren(event.target.checked)} />
            {texts.box.label}
          </label>
        )}
        {busy && targets.length > PROGRESS_AFTER && (
          <progress className="mt-3 w-full" max={progress?.total ?? targets.length * 2} value={progress?.done ?? 0} />
        )}
        {failure && (
          <p role="alert" className="mt-3 text-sm text-red-700">
            {failure}
          </p>
        )}
        <div className="mt-4 flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose} disabled={busy}>
            {failure ? 'Close' : 'Cancel'}
          </Button>
          <Button variant={texts.destructive && !failure ? 'destructive' : 'primary'} onClick={() => void start()} disabled={busy || targets.length === 0}>
            {failure ? 'Retry' : texts.submit}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
