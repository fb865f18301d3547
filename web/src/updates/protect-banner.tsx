// The browser-only banner that asks for persistent storage while a local workspace's notes live in storage the
// browser may clear. Never inside the desktop host, which keeps its own copy.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { lostNoticeShown, onLostNoticeChange } from '../store/client/store-marker';
import { isNativeApp } from '../platform/load';
import { offerProtection, persistence } from '../store/client/storage-persistence';
import { Button } from '../ui/button';
import { useHandleState, useStore } from '../workspaces/store-context';
import { useWorkspace } from '../workspaces/workspace-provider';

export const PROTECT_DISMISSED_KEY = 'qb:protect-dismissed';

function readDismissedAt(): number | null {
  try {
    const raw = localStorage.getItem(PROTECT_DISMISSED_KEY);
    const value = raw === null ? NaN : Number(raw);
    return Number.isFinite(value) ? value : null;
  } catch {
    return null;
  }
}

/** The open workspace's backup download, handed in by the shell that owns it. */
export interface BannerBackup {
  busy: boolean;
  run(): void;
}

export function ProtectNotesBanner({ now = Date.now, backup }: { now?: () => number; backup?: BannerBackup }) {
  const { ctx } = useStore();
  const { info } = useWorkspace();
  const eviction = useHandleState(ctx.eviction, ctx.onEvictionChange);
  // Read once: the automatic request at start decides it, and a grant here hides the banner by itself.
  const [persisted, setPersisted] = useState(() => persistence.persistent());
  const [dismissedAt, setDismissedAt] = useState(readDismissedAt);
  const [lost, setLost] = useState(lostNoticeShown);
  const [requesting, setRequesting] = useState(false);
  useEffect(() => onLostNoticeChange(setLost), []);

  const shown =
    ctx.mode === 'persistent' &&
    !info.server &&
    !lost &&
    eviction === 'ok' &&
    offerProtection({ persisted, dismissedAt, now: now() }, isNativeApp());
  if (!shown) return null;

  async function protect() {
    setRequesting(true);
    const granted = await persistence.request(false);
    setRequesting(false);
    if (granted) setPersisted(true);
    else if (granted === false)
      toast.error("Your browser didn't agree", { description: 'Back up your notes instead, and keep some disk space free.' });
  }

  function dismiss() {
    const at = now();
    try {
      localStorage.setItem(PROTECT_DISMISSED_KEY, String(at));
    } catch {
      // hidden for this page only
    }
    setDismissedAt(at);
  }

  return (
    <div role="status" data-banner="protect-notes" className="flex items-center gap-3 bg-amber-50 px-4 py-2 text-sm text-amber-950">
      <span className="flex-1">This browser may delete these notes if the disk fills up.</span>
      <Button size="sm" disabled={requesting} onClick={() => void protect()}>
        Protect notes
      </Button>
      {backup && (
        <Button size="sm" variant="outline" disabled={backup.busy} onClick={backup.run}>
          Back up
        </Button>
      )}
      <Button size="sm" variant="ghost" onClick={dismiss}>
        Dismiss
      </Button>
    </div>
  );
}
