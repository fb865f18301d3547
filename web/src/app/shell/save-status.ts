// The top bar's save status: an error at once, "Saving…" only once saving has lasted 400 ms, so quick saves
// never flicker.
import { useEffect, useState } from 'react';
import type { SaveStatus } from '../../documents/doc-manager';
import type { MirrorStatus } from '../../store/protocol';

export const SAVING_DELAY_MS = 400;
export const SAVING_TEXT = 'Saving…';
export const SAVE_ERROR_TEXT = "Changes aren't being saved";

export type ShownStatus = 'error' | 'saving' | null;

/** The app's storage is not taking changes: failing for a while, or stopped for good (that never heals). */
export function mirrorNotSaving(mirror: MirrorStatus | null): boolean {
  return Boolean(mirror && (mirror.saveError || mirror.state === 'stopped'));
}

export function useShownSaveStatus(status: SaveStatus, mirrorSaveError: boolean): ShownStatus {
  const [late, setLate] = useState(false);
  useEffect(() => {
    setLate(false);
    if (status !== 'saving') return;
    const timer = setTimeout(() => setLate(true), SAVING_DELAY_MS);
    return () => clearTimeout(timer);
  }, [status]);
  if (mirrorSaveError || status === 'error') return 'error';
  return status === 'saving' && late ? 'saving' : null;
}
