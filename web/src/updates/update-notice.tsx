// The "app-update" toast: offers the release the last check found, and drives its install. Mounted by the booted
// frame only where the host has an updater; it also runs the automatic checks.
import { useEffect, useRef } from 'react';
import { toast } from 'sonner';
import type { FlushTargets } from '../platform/close-hooks';
import { getNativePlatform } from '../platform/load';
import { useStore } from '../workspaces/store-context';
import { useAutoUpdateCheck, useUpdateCheck } from './auto-check';
import { runInstall, type InstallFlow } from './install-flow';
import { dismissUpdate, updatesMember } from './update-state';

export const UPDATE_TOAST_ID = 'app-update';
export const DOWNLOAD_PAGE = 'https://updates.norvane.app/downloads/desktop/index.html';

/** `targets`: what the install flushes before the mirror, as the close hook does. */
export function UpdateNotice({ targets }: { targets: FlushTargets }) {
  useAutoUpdateCheck();
  const { available, dismissed } = useUpdateCheck();
  const { ctx } = useStore();
  const busy = useRef(false);

  useEffect(() => {
    if (busy.current) return;
    if (!available || dismissed) {
      toast.dismiss(UPDATE_TOAST_ID);
      return;
    }
    const updates = updatesMember();
    if (!updates) return;
    const version = available.version;
    const later = { label: 'Later', onClick: () => dismissUpdate() };
    const flow: InstallFlow = {
      version,
      updates,
      flushMirror: (ms) => ctx.flushMirror(ms),
      targets,
      toasts: {
        loading: (text) => toast.loading(text, { id: UPDATE_TOAST_ID, duration: Infinity }),
        failed: (title, description) =>
          toast.error(title, {
            id: UPDATE_TOAST_ID,
            description,
            duration: Infinity,
            action: { label: 'Try again', onClick: () => void runInstall(flow, busy) },
            cancel: later,
          }),
      },
    };
    const title = `Norvane ${version} is available`;
    if (available.canInstall) {
      toast(title, {
        id: UPDATE_TOAST_ID,
        duration: Infinity,
        description: "See what's new after the update",
        action: { label: 'Update', onClick: () => void runInstall(flow, busy) },
        cancel: later,
      });
    } else {
      toast(title, {
        id: UPDATE_TOAST_ID,
        duration: Infinity,
        action: { label: 'Download', onClick: () => void getNativePlatform()?.openExternal(DOWNLOAD_PAGE).catch(() => {}) },
        cancel: later,
      });
    }
  }, [available, dismissed, ctx, targets]);

  return null;
}
