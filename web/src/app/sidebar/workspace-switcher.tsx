// The sidebar header: the workspace's name and initial, and a menu of the workspaces on this device.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useRouter } from '@tanstack/react-router';
import { Check, ChevronsUpDown, Plus } from 'lucide-react';
import { settingsMap } from '../../model/node-record';
import { readSettings } from '../../documents/tree-queries';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { MenuEntry } from '../../ui/menu-entries';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace } from '../../workspaces/workspace-provider';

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
  const { workspaces } = useStore();
  const { workspaceId } = useWorkspace();
  const router = useRouter();
  const name = useWorkspaceName();
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<LocalWorkspace[]>([]);
  useEffect(() => {
    if (!open) return;
    const release = onHold?.();
    let live = true;
    workspaces.listWorkspaces().then((found) => live && setList(found), () => {});
    return () => {
      live = false;
      release?.();
    };
  }, [open, workspaces, onHold]);
  const go = (path: string) => {
    router.history.push(path);
    onNavigate?.();
  };
  const entries: MenuEntry[] = [
    { kind: 'label', label: 'This device only' },
    ...list.map((entry): MenuEntry => ({
      key: 'workspace:' + entry.id,
      label: entry.name,
      hint: entry.id === workspaceId ? <Check size={14} aria-label="Current workspace" /> : undefined,
      onSelect: () => entry.id !== workspaceId && go('/w/' + encodeURIComponent(entry.id)),
    })),
    { kind: 'separator' },
    { label: 'New workspace', icon: <Plus size={14} />, onSelect: () => go('/setup') },
  ];
  return (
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
  );
}
