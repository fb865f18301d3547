// The shared yes-or-cancel question for destructive steps. With a busy label the dialog stays open and refuses
// to close until the action has finished, whether it succeeded or failed.
import { useState, type ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { Button } from '../../ui/button';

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
    <Dialog.Root open={open} onOpenChange={change}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content
          className="fixed left-1/2 top-1/2 z-50 w-[min(92vw,420px)] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-white p-5 shadow-xl dark:bg-neutral-900"
          onEscapeKeyDown={(event) => busy && event.preventDefault()}
          onPointerDownOutside={(event) => busy && event.preventDefault()}
          onInteractOutside={(event) => busy && event.preventDefault()}
        >
          <Dialog.Title className="text-base font-semibold">{title}</Dialog.Title>
          <Dialog.Description className="mt-2 text-sm opacity-75">{description}</Dialog.Description>
          <div className="mt-5 flex justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={() => change(false)}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={busy} onClick={confirm}>
              {busy && busyLabel ? busyLabel : confirmLabel}
            </Button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
