// "Move “{title}” to…": pick a folder, page or database for the node in the shell's `moving` store.
import { useMemo, useState } from 'react';
import { ChevronDown, ChevronRight, Home } from 'lucide-react';
import { getNode } from '../../documents/tree-queries';
import { Dialog, DialogContent } from '../../ui/dialog';
import { TextInput } from '../../ui/text-input';
import { displayTitle } from '../../navigation/tree-actions/display-title';
import { useTreeActions } from '../../navigation/tree-actions/use-tree-actions';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { NodeIcon } from '../sidebar/node-icon';
import { filterDestinations, moveDestinations, type Destination } from './move-destinations';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useValue } from '../../navigation/shell-state/value-store';

export function MoveDialog() {
  const { moving } = useShell();
  const id = useValue(moving);
  return (
    <Dialog open={id !== null} onOpenChange={(open) => !open && moving.set(null)}>
      {id !== null && <MoveDialogBody id={id} close={() => moving.set(null)} />}
    </Dialog>
  );
}

function MoveDialogBody({ id, close }: { id: string; close(): void }) {
  const { indexDoc } = useWorkspace();
  const actions = useTreeActions();
  const [filter, setFilter] = useState('');
  const [open, setOpen] = useState<Set<string>>(new Set());
  const node = getNode(indexDoc, id);
  const all = useMemo(() => moveDestinations(indexDoc, id), [indexDoc, id]);
  const filtering = filter.trim() !== '';
  const shown = filtering ? filterDestinations(all, filter) : visibleOutline(all, open);
  const choose = (parentId: string | null) => {
    close();
    actions.moveTo(id, parentId);
  };
  const current = node?.parentId ?? null;
  return (
    <DialogContent
      placement="top"
      title={<>Move “{node?.title || 'Untitled'}” to…</>}
      description="Pick a folder, a page or a database to move it into."
      size="md"
      className="flex max-h-[70vh] flex-col"
    >
      <TextInput
        autoFocus
        label="Filter destinations"
        placeholder="Filter by title"
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
        className="mt-3"
      />
      <ul className="mt-2 min-h-0 flex-1 overflow-y-auto">
        {!filtering && (
          <DestinationRow label="Workspace root" icon={<Home size={15} />} depth={0} current={current === null} onChoose={() => choose(null)} />
        )}
        {filtering && shown.length === 0 && <li className="px-2 py-2 text-sm opacity-60">Nothing matches.</li>}
        {shown.map((entry) => (
          <DestinationRow
            key={entry.id}
            label={filtering ? entry.path : entry.title}
            icon={<NodeIcon node={getNode(indexDoc, entry.id)} size={15} />}
            depth={filtering ? 0 : entry.depth}
            current={entry.id === current}
            expand={!filtering && entry.hasChildren ? { open: open.has(entry.id), title: displayTitle(getNode(indexDoc, entry.id)), toggle: () => setOpen(toggled(open, entry.id)) } : undefined}
            onChoose={() => choose(entry.id)}
          />
        ))}
      </ul>
    </DialogContent>
  );
}

function toggled(set: Set<string>, id: string): Set<string> {
  const next = new Set(set);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/** Only the root level at first; a row's children show once it is expanded. */
function visibleOutline(all: Destination[], open: Set<string>): Destination[] {
  const shown: Destination[] = [];
  const visible = new Set<string | null>([null]);
  for (const entry of all) {
    if (!visible.has(entry.parentId)) continue;
    shown.push(entry);
    if (open.has(entry.id)) visible.add(entry.id);
  }
  return shown;
}

function DestinationRow({ label, icon, depth, current, expand, onChoose }: {
  label: string;
  icon: React.ReactNode;
  depth: number;
  current: boolean;
  expand?: { open: boolean; title: string; toggle(): void };
  onChoose(): void;
}) {
  return (
    <li className="flex items-center" style={{ paddingLeft: depth * 16 }}>
      <span className="flex w-6 justify-center">
        {expand && (
          <button type="button" aria-label={(expand.open ? 'Collapse ' : 'Expand ') + expand.title} onClick={expand.toggle} className="rounded p-0.5 hover:bg-black/10">
            {expand.open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
          </button>
        )}
      </span>
      <button type="button" disabled={current} onClick={onChoose} className="flex min-w-0 flex-1 items-center gap-2 rounded px-2 py-1.5 text-left text-sm hover:bg-black/5 disabled:cursor-default disabled:opacity-60">
        {icon}
        <span className="truncate">{label}</span>
        {current && <span className="ml-auto text-xs opacity-70">Current</span>}
      </button>
    </li>
  );
}
