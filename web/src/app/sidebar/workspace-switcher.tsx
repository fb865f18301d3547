// The sidebar header: the workspace's name and initial, and a menu of the workspaces on this device.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useRouter } from '@tanstack/react-router';
import * as Menu from '@radix-ui/react-dropdown-menu';
import { Check, ChevronsUpDown, Plus } from 'lucide-react';
import { settingsMap } from '../../documents/node-record';
import { readSettings } from '../../documents/tree-queries';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { useStore } from '../boot/store-context';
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

const itemClass = 'flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-black/5 dark:data-[highlighted]:bg-white/10';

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
  return (
    <Menu.Root open={open} onOpenChange={setOpen}>
      <Menu.Trigger
        aria-label="Switch workspace"
        className="flex h-11 w-full items-center gap-2 px-3 text-left text-sm font-semibold outline-none hover:bg-black/[0.04] focus-visible:ring-2 focus-visible:ring-blue-500"
      >
        <span className="flex h-6 w-6 shrink-0 items-center justify-center rounded bg-neutral-800 text-xs text-white">
          {(name.trim()[0] ?? 'W').toUpperCase()}
        </span>
        {labels && <span className="min-w-0 flex-1 truncate">{name}</span>}
        {labels && <ChevronsUpDown size={14} className="opacity-50" />}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content align="start" sideOffset={4} className="z-50 min-w-56 rounded-lg border border-black/10 bg-white p-1 shadow-lg dark:bg-neutral-900">
          <Menu.Label className="px-2 py-1 text-xs opacity-60">This device only</Menu.Label>
          {list.map((entry) => (
            <Menu.Item key={entry.id} className={itemClass} onSelect={() => entry.id !== workspaceId && go('/w/' + encodeURIComponent(entry.id))}>
              <span className="min-w-0 flex-1 truncate">{entry.name}</span>
              {entry.id === workspaceId && <Check size={14} aria-label="Current workspace" />}
            </Menu.Item>
          ))}
          <Menu.Separator className="my-1 h-px bg-black/10" />
          <Menu.Item className={itemClass} onSelect={() => go('/setup')}>
            <Plus size={14} /> New workspace
          </Menu.Item>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
