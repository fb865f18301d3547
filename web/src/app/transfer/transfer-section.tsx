// The settings section "Import & export": the workspace's export and the import of notes from elsewhere.
import { useState } from 'react';
import { Button } from '../../ui/button';
import { CardSection } from '../shell/screen-layout';
import { ExportDialog } from './export-dialog';

export function TransferSection() {
  const [exporting, setExporting] = useState(false);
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
      {exporting && <ExportDialog onClose={() => setExporting(false)} />}
    </CardSection>
  );
}
