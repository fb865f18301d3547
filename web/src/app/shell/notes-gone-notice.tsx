// Shown from a start that found the notes of this browser gone (the marker named another store) until the user
// dismisses it or any tab confirms the new store.
import { useSyncExternalStore, type ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';
import { toast } from 'sonner';
import { confirmStoreMarker, lostNoticeShown, onLostNoticeChange } from '../../store/client/store-marker';
import { useServerInfo, useSession } from '../../session/use-session';
import { Button } from '../../ui/button';
import { RestoreFromBackup } from '../../workspaces/restore/restore-from-backup';

export const NOTES_GONE_TEXT = {
  body: 'The notes saved in this browser are gone. Restore them from a backup. Synced workspaces come back when you sign in.',
  restore: 'Restore from a backup',
  signIn: 'Sign in',
  dismiss: 'Dismiss',
} as const;

export function NotesGoneNotice({ restore, onSignIn, onDismiss }: { restore: ReactNode; onSignIn?: () => void; onDismiss(): void }) {
  return (
    <div role="status" data-notes-gone className="flex flex-wrap items-center justify-center gap-2 bg-amber-50 px-4 py-2 text-sm text-amber-950">
      <span>{NOTES_GONE_TEXT.body}</span>
      {restore}
      {onSignIn && (
        <Button variant="ghost" size="sm" onClick={onSignIn}>
          {NOTES_GONE_TEXT.signIn}
        </Button>
      )}
      <Button variant="ghost" size="sm" onClick={onDismiss}>
        {NOTES_GONE_TEXT.dismiss}
      </Button>
    </div>
  );
}

/** The notice for the booted frame, following the marker, the server and the session. */
export function LostNotesNotice() {
  const shown = useSyncExternalStore(onLostNoticeChange, lostNoticeShown, lostNoticeShown);
  if (!shown) return null;
  return <ConnectedNotice />;
}

function ConnectedNotice() {
  const router = useRouter();
  const info = useServerInfo().data;
  const session = useSession().data;
  const canSignIn = info?.hasUsers === true && !session;
  return (
    <NotesGoneNotice
      restore={
        <RestoreFromBackup
          variant="outline"
          onRestored={(result) => router.history.push('/w/' + encodeURIComponent(result.workspaceId))}
          onError={(text) => toast.error(text)}
        >
          {NOTES_GONE_TEXT.restore}
        </RestoreFromBackup>
      }
      onSignIn={canSignIn ? () => router.history.push('/sign-in') : undefined}
      onDismiss={confirmStoreMarker}
    />
  );
}
