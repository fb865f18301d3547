// The shared yes-or-cancel question for destructive steps. With a busy label the dialog stays open and refuses
// to close until the action has finished, whether it succeeded or failed.
import { useState, type ReactNode } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  description: ReactNode;
  confirmLabel: string;
  busyLabel?: string;
  onConfirm(): unknown;
}

export function ConfirmDialog({ open, onOpenChange, title, description, confirmLabel, busyLabel, onConfirm }: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  const change = (next: boolean) => {
    if (!busy) onOpenChange(next);
  };
  const confirm = async () => {
    if (!busyLabel) {
      onOpenChange(false);
      void Promise.resolve().then(onConfirm).catch(() => {});
      return;
    }
    setBusy(true);
    try {
      await onConfirm();
    } catch {
      // The action reports its own failure; the dialog closes either way.
    } finally {
      setBusy(false);
      onOpenChange(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent
        title={title}
        description={description}
        onEscapeKeyDown={(event) => busy && event.preventDefault()}
        onPointerDownOutside={(event) => busy && event.preventDefault()}
        onInteractOutside={(event) => busy && event.preventDefault()}
      >
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="ghost" disabled={busy} onClick={() => change(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={busy} onClick={confirm}>
            {busy && busyLabel ? busyLabel : confirmLabel}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
