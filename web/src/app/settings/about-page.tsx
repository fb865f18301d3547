// The settings page "about": the version, what's new, the licence and the third-party notices, the updater where
// the host has one, and the server's health.
import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { getServerUrl, getNativePlatform } from '../../session/connection';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { UpdateSettingsRows } from '../../updates/update-settings';
import { WhatsNewButton } from '../../updates/whats-new';
import { PRODUCT_LICENSE_NAME, PRODUCT_LICENSE_TEXT } from './product-license';
import { fetchHealth, HEALTH_POLL_MS, healthField, healthStatus, serverType } from './server-health';
import { RowValue, SettingsRow, SettingsSection } from './settings-rows';

export const APP_VERSION = '0.13.0';
export const NOTICES_PATH = '/third-party-notices.txt';

export const ABOUT_TEXT = {
  section: 'About',
  version: 'Version',
  whatsNew: "What's new",
  license: 'License',
  licenseDescription: 'The license of this version of Norvane.',
  notices: 'Third-party notices',
  noticesDescription: 'The packages Norvane includes, with their licenses.',
  view: 'View',
  loading: 'Loading...',
  noticesFailed: "Couldn't load the third-party notices.",
  health: 'Server health',
};

function NoticesDialog({ onClose }: { onClose(): void }) {
  const notices = useQuery({
    queryKey: ['third-party-notices'],
    queryFn: async () => {
      const response = await fetch(NOTICES_PATH);
      if (!response.ok) throw new Error(String(response.status));
      return response.text();
    },
    retry: false,
    staleTime: Infinity,
  });
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={ABOUT_TEXT.notices} description={ABOUT_TEXT.noticesDescription} size="md" closeButton>
        <pre data-notices="" className="max-h-[60vh] overflow-auto whitespace-pre-wrap text-xs">
          {notices.isPending ? ABOUT_TEXT.loading : notices.isError ? ABOUT_TEXT.noticesFailed : notices.data}
        </pre>
      </DialogContent>
    </Dialog>
  );
}

function LicenseDialog({ onClose }: { onClose(): void }) {
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={PRODUCT_LICENSE_NAME} description={ABOUT_TEXT.licenseDescription} size="md" closeButton>
        <pre className="max-h-[60vh] overflow-auto whitespace-pre-wrap text-xs">{PRODUCT_LICENSE_TEXT}</pre>
      </DialogContent>
    </Dialog>
  );
}

function ServerHealthSection() {
  const health = useQuery({ queryKey: ['server-health'], queryFn: () => fetchHealth(), retry: false, refetchInterval: HEALTH_POLL_MS, staleTime: 0 });
  const answer = health.isError ? undefined : health.data;
  const status = healthStatus({ answer, failed: health.isError });
  const rows: [string, unknown][] = answer
    ? [
        ['Version', answer.version],
        ['Runtime', answer.runtime],
        ['Database', answer.db],
        ['pgvector', answer.pgvector],
        ['Queue', answer.queue],
      ]
    : [];
  return (
    <SettingsSection id="server-health" title={ABOUT_TEXT.health} actions={<RowValue warn={status !== 'Ok' && status !== 'Checking'}>{status}</RowValue>}>
      <SettingsRow label="Type">
        <RowValue>{serverType(getServerUrl())}</RowValue>
      </SettingsRow>
      {rows.map(([label, value]) => (
        <SettingsRow key={label} label={label}>
          <RowValue>{healthField(value)}</RowValue>
        </SettingsRow>
      ))}
    </SettingsSection>
  );
}

export function AboutPage() {
  const [dialog, setDialog] = useState<'license' | 'notices' | null>(null);
  // Inside the host only a configured server can answer; in a browser the page's own server does.
  const hasServer = getNativePlatform() === null || getServerUrl() !== null;
  return (
    <div data-screen="settings-about">
      <SettingsSection id="about" title={ABOUT_TEXT.section}>
        <div className="flex items-center gap-3 py-2">
          <img src="/icon.svg" alt="" width={40} height={40} />
          <span className="text-lg font-semibold">Norvane</span>
        </div>
        <SettingsRow label={ABOUT_TEXT.version}>
          <RowValue>{APP_VERSION}</RowValue>
        </SettingsRow>
        <SettingsRow label={ABOUT_TEXT.whatsNew}>
          <WhatsNewButton />
        </SettingsRow>
        <SettingsRow label={ABOUT_TEXT.license}>
          <button type="button" className="text-sm text-blue-600 underline dark:text-blue-400" onClick={() => setDialog('license')}>
            {PRODUCT_LICENSE_NAME}
          </button>
        </SettingsRow>
        <SettingsRow label={ABOUT_TEXT.notices}>
          <Button size="sm" variant="outline" onClick={() => setDialog('notices')}>
            {ABOUT_TEXT.view}
          </Button>
        </SettingsRow>
        <UpdateSettingsRows />
      </SettingsSection>
      {hasServer && <ServerHealthSection />}
      {dialog === 'license' && <LicenseDialog onClose={() => setDialog(null)} />}
      {dialog === 'notices' && <NoticesDialog onClose={() => setDialog(null)} />}
    </div>
  );
}
