// The "Chat history" rows of the AI settings: whether chats sync across devices, and deleting them all.
import { useState } from 'react';
import { useDeleteChats } from '../../chat/delete-chats';
import { chatSyncAvailable, useChatSyncSetting } from '../../chat/use-chat-sync';
import { useServerInfo } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { showErrorNotice, showNotice } from '../../ui/notice';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';

export const HISTORY_TEXTS = {
  section: 'Chat history',
  syncLabel: 'Sync chat history across devices',
  syncDescription: 'Keep your chats on the server so you can continue them on your other devices. Only you can see them.',
  stopTitle: 'Stop syncing chat history?',
  stopBody: 'New chats stay on this device. The chats already on the server stay there until you delete them.',
  turnOff: 'Turn off',
  deleteServerToo: 'Delete them from the server too',
  deleting: 'Deleting…',
  failed: "Couldn't delete the chats on the server. Check your connection and try again.",
  deleteAllLabel: 'Delete all chat history',
  deleteAllSynced: 'Delete every AI chat you have had in this workspace, on all your devices.',
  deleteAllLocal: 'Delete every AI chat you have had in this workspace on this device.',
  deleteAll: 'Delete all',
  deleteAllTitle: 'Delete all chat history?',
  deleteAllAskSynced: "Delete every AI chat you've had in this workspace, on all your devices? This can't be undone.",
  deleteAllAskLocal: "Delete every AI chat you've had in this workspace on this device? This can't be undone.",
  deleted: 'Chat history deleted',
} as const;

type Asking = null | 'stop' | 'delete-all';

export function ChatHistorySettings() {
  const { workspaceId, userDoc } = useWorkspace();
  const access = useWorkspaceAccess();
  const available = chatSyncAvailable(access.syncEnabled, useServerInfo().data);
  const [choice, setChoice] = useChatSyncSetting(userDoc);
  const syncOn = available && choice;
  const { deleteAll, deleteServerCopies } = useDeleteChats(workspaceId, syncOn);
  const [asking, setAsking] = useState<Asking>(null);
  const [busy, setBusy] = useState(false);

  const run = async (work: () => Promise<void>, after: () => void) => {
    setBusy(true);
    try {
      await work();
      after();
    } catch {
      showErrorNotice(HISTORY_TEXTS.failed);
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };

  const close = (open: boolean) => !open && !busy && setAsking(null);

  return (
    <section aria-label={HISTORY_TEXTS.section} className="flex flex-col gap-4">
      <h3 className="text-sm font-semibold">{HISTORY_TEXTS.section}</h3>
      {available && (
        <label className="flex items-start justify-between gap-4 text-sm">
          <span>
            <span className="block font-medium">{HISTORY_TEXTS.syncLabel}</span>
            <span className="block text-xs text-neutral-500">{HISTORY_TEXTS.syncDescription}</span>
          </span>
          <input type="checkbox" role="switch" checked={choice} onChange={(event) => (event.target.checked ? setChoice(true) : setAsking('stop'))} />
        </label>
      )}
      <div className="flex items-start justify-between gap-4 text-sm">
        <span>
          <span className="block font-medium">{HISTORY_TEXTS.deleteAllLabel}</span>
          <span className="block text-xs text-neutral-500">{syncOn ? HISTORY_TEXTS.deleteAllSynced : HISTORY_TEXTS.deleteAllLocal}</span>
        </span>
        <Button size="sm" variant="destructive" onClick={() => setAsking('delete-all')}>
          {HISTORY_TEXTS.deleteAll}
        </Button>
      </div>

      <Dialog open={asking === 'stop'} onOpenChange={close}>
        <DialogContent title={HISTORY_TEXTS.stopTitle} description={HISTORY_TEXTS.stopBody}>
          <div className="mt-5 flex flex-wrap justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={() => setAsking(null)}>
              Cancel
            </Button>
            <Button
              variant="outline"
              disabled={busy}
              onClick={() => {
                setChoice(false);
                setAsking(null);
              }}
            >
              {HISTORY_TEXTS.turnOff}
            </Button>
            <Button variant="destructive" disabled={busy} onClick={() => void run(deleteServerCopies, () => setChoice(false))}>
              {busy ? HISTORY_TEXTS.deleting : HISTORY_TEXTS.deleteServerToo}
            </Button>
          </div>
        </DialogContent>
      </Dialog>

      <Dialog open={asking === 'delete-all'} onOpenChange={close}>
        <DialogContent title={HISTORY_TEXTS.deleteAllTitle} description={syncOn ? HISTORY_TEXTS.deleteAllAskSynced : HISTORY_TEXTS.deleteAllAskLocal}>
          <div className="mt-5 flex justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={() => setAsking(null)}>
              Cancel
            </Button>
            <Button variant="destructive" disabled={busy} onClick={() => void run(deleteAll, () => showNotice(HISTORY_TEXTS.deleted))}>
              {busy ? HISTORY_TEXTS.deleting : HISTORY_TEXTS.deleteAll}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </section>
  );
}
