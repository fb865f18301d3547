// Short notices over sonner; a notice that can be undone carries one "Undo" action.
import { toast } from 'sonner';

export function showNotice(message: string, undo?: () => void): void {
  if (undo) toast(message, { action: { label: 'Undo', onClick: undo } });
  else toast(message);
}

/** A notice with one action of its own ("Open"). */
export function showActionNotice(message: string, action: { label: string; onClick: () => void }): void {
  toast(message, { action });
}

/** A notice with two actions: the first one offered, the second (such as "Undo") beside it. */
export function showTwoActionNotice(message: string, action: { label: string; onClick: () => void }, second: { label: string; onClick: () => void }): void {
  toast(message, { action, cancel: second });
}

export function showErrorNotice(message: string): void {
  toast.error(message);
}

/** A notice with a second line that says more. */
export function showDescribedNotice(message: string, description: string): void {
  toast(message, { description });
}
