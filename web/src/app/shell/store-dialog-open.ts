// Whether the storage-loss dialog is up: shortcuts stay quiet meanwhile, as nothing should be written then.
let open = false;
const listeners = new Set<(open: boolean) => void>();

export const storeDialogOpen = {
  get: (): boolean => open,
  set(next: boolean): void {
    if (open === next) return;
    open = next;
    for (const listener of [...listeners]) listener(next);
  },
  subscribe(listener: (open: boolean) => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};
