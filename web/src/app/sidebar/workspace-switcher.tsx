// The sidebar header: the workspace's name and initial, and a menu of the workspaces on this device.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useRouter } from '@tanstack/react-router';
import { Check, ChevronsUpDown, CloudUpload, Plus, RefreshCw } from 'lucide-react';
import { settingsMap } from '../../model/node-record';
import { readSettings } from '../../documents/tree-queries';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { MenuEntry } from '../../ui/menu-entries';
import { getServerUrl } from '../../session/connection';
import { useSession } from '../../session/use-session';
import { reconcileServerWorkspaces } from '../../workspaces/reconcile';
import { listServerWorkspaces } from '../../workspaces/server-workspaces';
import { useStore } from '../../workspaces/store-context';
import { useSyncThisWorkspace } from '../../workspaces/upload/sync-this-workspace';
import { useWorkspace } from '../../workspaces/workspace-provider';

const ROLE_LABELS: Record<string, string> = { admin: 'Admin', member: 'Member', viewer: 'Viewer' };

/** The label beside a server workspace: its role, "No access" once removed, nothing for the owner. */
export function serverRoleLabel(entry: Pick<LocalWorkspace, 'role' | 'removed'>): string | null {
  if (entry.removed) return 'No access';
  return (entry.role && ROLE_LABELS[entry.role]) ?? null;
}

export function serverHeading(address: string | null): string {
  try {
    const host = address ? new URL(address).host : '';
    return host ? `Self-hosted · ${host}` : 'Self-hosted';
  } catch {
    return 'Self-hosted';
  }
}

function useWorkspaceName(): string {
  const { indexDoc, info } = useWorkspace();
  const read = () => readSettings(indexDoc).name || info.name;
  return useSyncExternalStore(
    (listener) => {
      settingsMap(indexDoc).observe(listener);
      return () => settingsMap(indexDoc).unobserve(listener);
    },
    read,
    read,
  );
}

export function WorkspaceSwitcher({ labels, onNavigate, onHold }: { labels: boolean; onNavigate?: () => void; onHold?: () => () => void }) {
  const { ctx, workspaces } = useStore();
  const { workspaceId, info } = useWorkspace();
  const session = useSession();
  const userId = session.data?.user.id ?? null;
  const sync = useSyncThisWorkspace(workspaceId);
  const router = useRouter();
  const name = useWorkspaceName();
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<LocalWorkspace[]>([]);
  useEffect(() => {
    if (!open) return;
    const release = onHold?.();
    let live = true;
    const load = () => workspaces.listWorkspaces().then((found) => live && setList(found), () => {});
    void load();
    if (userId) {
      void reconcileServerWorkspaces(ctx.store, workspaces, userId, listServerWorkspaces).then(load, () => {});
    }
    return () => {
      live = false;
      release?.();
    };
  }, [open, workspaces, onHold, ctx, userId]);
  const go = (path: string) => {
    router.history.push(path);
    onNavigate?.();
  };
  const row = (entry: LocalWorkspace, hint?: string | null): MenuEntry => ({
    key: 'workspace:' + entry.id,
    label: entry.name,
    hint:
      entry.id === workspaceId ? (
        <Check size={14} aria-label="Current workspace" />
      ) : hint ? (
        <span className="text-xs opacity-60">{hint}</span>
      ) : undefined,
    onSelect: () => entry.id !== workspaceId && go('/w/' + encodeURIComponent(entry.id)),
  });
  const onServer = list.filter((entry) => entry.server);
  const local = list.filter((entry) => !entry.server);
  const entries: MenuEntry[] = [
    ...(onServer.length > 0
      ? [{ kind: 'label', label: serverHeading(getServerUrl()) } as MenuEntry, ...onServer.map((entry) => row(entry, serverRoleLabel(entry))), { kind: 'separator' } as MenuEntry]
      : []),
    { kind: 'label', label: 'This device only' },
    ...local.flatMap((entry): MenuEntry[] => [
      row(entry),
      ...(userId ? [{ key: 'upload:' + entry.id, label: `Upload ${entry.name} to self-hosted server`, icon: <CloudUpload size={14} />, onSelect: () => sync.upload(entry) }] : []),
    ]),
    { kind: 'separator' },
    { label: 'New workspace', icon: <Plus size={14} />, onSelect: () => go('/setup') },
    ...(sync.canSync(info) ? [{ label: 'Sync this workspace…', icon: <RefreshCw size={14} />, onSelect: () => sync.syncThis(info) }] : []),
  ];
  return (
    <>
      {sync.dialogs}
      <DropdownMenu
        open={open}
        onOpenChange={setOpen}
        entries={entries}
        trigger={
          <button
            type="button"
            aria-label="Switch workspace"
            className="flex h-11 w-full items-center gap-2 px-3 text-left text-sm font-semibold outline-none hover:bg-black/[0.04] focus-visible:ring-2 focus-visible:ring-blue-500"
          >
            <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded bg-neutral-800 text-xs text-white">
              {(name.trim()[0] ?? 'W').toUpperCase()}
            </span>
            {labels && <span className="min-w-0 flex-1 truncate">{name}</span>}
            {labels && <ChevronsUpDown size={14} className="opacity-50" />}
          </button>
        }
      />
    </>
  );
}
