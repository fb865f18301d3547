// The status line of a page in the trash (itself or with an ancestor): restore it or delete it for good.
import { useState } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { readOnlyProps, type ReadOnlyReason } from '../../workspaces/read-only';
import type { TreeActions } from '../tree-actions/tree-actions';
import { deletePageDescription } from '../trash/trash-texts';

export function TrashBanner({ pageId, actions, readOnly, onServer, onDeleted }: { pageId: string; actions: TreeActions; readOnly: ReadOnlyReason | null; onServer: boolean; onDeleted(): void }) {
  const [asking, setAsking] = useState(false);
  return (
    <div role="status" data-trash-banner="" className="flex items-center gap-3 bg-red-50 px-4 py-2 text-sm dark:bg-red-950/40">
      <span className="flex-1">This page is in the trash</span>
      <Button variant="outline" size="sm" {...readOnlyProps(readOnly)} onClick={() => actions.restore(pageId)}>
        Restore
      </Button>
      <Button variant="destructive" size="sm" {...readOnlyProps(readOnly)} onClick={() => setAsking(true)}>
        Delete forever
      </Button>
      <Dialog open={asking} onOpenChange={setAsking}>
        <DialogContent title="Delete this page forever?" description={deletePageDescription(onServer)}>
          <div className="mt-5 flex justify-end gap-2">
            <Button variant="ghost" onClick={() => setAsking(false)}>
              Cancel
            </Button>
            <Button
              variant="destructive"
              onClick={async () => {
                setAsking(false);
                if (await actions.deleteForever(pageId)) onDeleted();
              }}
            >
              Delete forever
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </div>
  );
}
