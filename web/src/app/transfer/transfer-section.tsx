// The settings section "Import & export": the workspace's export and the import of notes from elsewhere.
import { useState } from 'react';
import { useRouter } from '@tanstack/react-router';
import { Button } from '../../ui/button';
import { ImportDialog } from '../../workspaces/import/import-dialog';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { CardSection } from '../shell/screen-layout';
import { ExportDialog } from './export-dialog';

export function TransferSection() {
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const { workspaceId, info, indexDoc, userDoc, userId, docs } = useWorkspace();
  const { readOnly } = useWorkspaceAccess();
  const router = useRouter();
  return (
    <CardSection>
      <h2 className="text-base font-semibold">Import & export</h2>
      <div className="mt-4 flex items-center justify-between gap-4" data-row="export">
        <div>
          <p className="text-sm font-medium">Export workspace</p>
          <p className="text-sm opacity-70">Download all pages as Markdown, databases as CSV, and attached files.</p>
        </div>
        <Button variant="outline" onClick={() => setExporting(true)}>
          Export Markdown & CSV
        </Button>
      </div>
      <div className="mt-4 flex items-center justify-between gap-4" data-row="import">
        <div>
          <p className="text-sm font-medium">Import notes</p>
          <p className="text-sm opacity-70">Bring in notes from Obsidian, Notion, AFFiNE, Markdown or CSV files.</p>
        </div>
        <Button variant="outline" onClick={() => setImporting(true)}>
          Import notes
        </Button>
      </div>
      {exporting && <ExportDialog onClose={() => setExporting(false)} />}
      {importing && (
        <ImportDialog
          workspace={{ workspaceId, name: info.name, indexDoc, userDoc, userId, docs, readOnly }}
          onClose={() => setImporting(false)}
          onImported={(result, destination) => {
            if (destination === 'new-workspace') router.history.push('/w/' + encodeURIComponent(result.workspaceId));
          }}
        />
      )}
    </CardSection>
  );
}
