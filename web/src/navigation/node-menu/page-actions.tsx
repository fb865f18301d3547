// The page screen's "Page actions" button: the node menu on the page surface.
import { useState } from 'react';
import { MoreHorizontal } from 'lucide-react';
import { DropdownMenu } from '../../ui/dropdown-menu';
import type { TreeActions } from '../tree-actions/tree-actions';
import { useNodeMenu } from './use-node-menu';

export function PageActions({ pageId, actions }: { pageId: string; actions: TreeActions }) {
  const [open, setOpen] = useState(false);
  const menuFor = useNodeMenu(actions, { surface: 'page' });
  return (
    <DropdownMenu
      open={open}
      onOpenChange={setOpen}
      align="end"
      entries={open ? menuFor(pageId) : []}
      trigger={
        <button type="button" aria-label="Page actions" title="Page actions" className="rounded p-1 opacity-60 hover:bg-black/5 hover:opacity-100">
          <MoreHorizontal size={18} />
        </button>
      }
    />
  );
}
