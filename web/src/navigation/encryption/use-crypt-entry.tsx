// The node menu's Encrypt or Decrypt entry for any node of the workspace, and the dialog it opens.
import { useState, type ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';
import { Lock } from 'lucide-react';
import { getNode, isRow } from '../../documents/tree-queries';
import { useE2eeAccount } from '../../sync/keys/use-e2ee-account';
import { useWorkspaceKeys } from '../../sync/keys/use-workspace-keys';
import type { MenuItemEntry } from '../../ui/menu-entries';
import { showActionNotice, showNotice } from '../../ui/notice';
import { useSyncConnection } from '../../workspaces/workspace-sync';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { encryptionSettingsPath } from '../page-screen/page-lock';
import { CryptDialog } from './crypt-dialog';
import { cryptEntry, type CryptEntry, type CryptMode } from './crypt-texts';
import { useCryptRun } from './use-crypt';

/**
 * The entry as the menu draws it: a reason the encryption settings fix leaves it selectable, and selecting it
 * explains the reason with the way there; any other reason disables it.
 */
export function cryptMenuItem(entry: CryptEntry, to: { open(): void; explain(reason: string): void }): MenuItemEntry {
  const reason = entry.disabledReason;
  return {
    key: 'encryption',
    label: entry.label,
    icon: <Lock size={14} />,
    disabled: reason !== undefined && !entry.toSettings,
    disabledReason: reason,
    onSelect: () => (reason === undefined ? to.open() : to.explain(reason)),
  };
}

export interface CryptEntryHost {
  entryFor(nodeId: string): MenuItemEntry | null;
  /** Asked for outside a menu: opens the dialog, or says why it cannot. */
  request(nodeId: string): void;
  dialog: ReactNode;
}

export function useCryptEntry(): CryptEntryHost {
  const account = useE2eeAccount();
  const workspace = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const sync = useSyncConnection();
  const router = useRouter();
  const keys = useWorkspaceKeys({ workspaceId: workspace.workspaceId, synced: workspace.info.server === true && sync !== null, readOnly: reason !== null, connection: sync });
  const run = useCryptRun(keys.ensureEpoch);
  const [open, setOpen] = useState<{ mode: CryptMode; nodeId: string } | null>(null);
  const entryFor = (nodeId: string): MenuItemEntry | null => {
    const node = getNode(workspace.indexDoc, nodeId);
    if (!node) return null;
    const entry = cryptEntry({
      available: keys.available,
      kind: node.kind,
      encrypted: node.encrypted === true,
      unsealing: keys.view?.unsealing.includes(nodeId) === true,
      insideDatabase: isRow(workspace.indexDoc, nodeId),
      readOnly: reason !== null,
      account: account.state,
      online: sync !== null && sync.status.get() !== 'offline',
    });
    if (!entry) return null;
    return cryptMenuItem(entry, {
      open: () => setOpen({ mode: entry.mode, nodeId }),
      explain: (reason) => showActionNotice(reason, { label: 'Open Settings', onClick: () => router.history.push(encryptionSettingsPath(workspace.workspaceId)) }),
    });
  };
  const node = open ? getNode(workspace.indexDoc, open.nodeId) : undefined;
  const dialog =
    open && node && node.kind !== 'folder' ? (
      <CryptDialog mode={open.mode} node={{ id: node.id, kind: node.kind, title: node.title, encrypted: node.encrypted === true }} index={workspace.indexDoc} run={run} onDone={showNotice} onClose={() => setOpen(null)} />
    ) : null;
  const request = (nodeId: string) => {
    const item = entryFor(nodeId);
    if (!item) return;
    if (item.disabled) {
      if (item.disabledReason) showNotice(item.disabledReason);
    } else item.onSelect();
  };
  return { entryFor, request, dialog };
}
