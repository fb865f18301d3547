// The Storage page's device rows: whether notes are saved here, the host's own copy or the browser's persistence,
// the space used, and the search index.
import { useEffect, useState } from 'react';
import { getNativePlatform } from '../../session/connection';
import { persistence } from '../../store/client/storage-persistence';
import { Button } from '../../ui/button';
import { formatByteSize } from '../../ui/byte-size';
import { useHandleState, useStore } from '../../workspaces/store-context';
import { useBackupChoice } from '../backup/backup-choice-dialog';
import { useBackupDownload } from '../backup/use-backup-download';
import { keyText } from '../../navigation/shortcuts/shortcut-store';
import { DEVICE_STORAGE_TEXT as T, mirrorLabel, pagesText, persistenceLabel, searchIndexHelp } from './device-storage';
import { RowValue, SettingsRow, SettingsSection } from './settings-rows';

const SEARCH_POLL_MS = 1000;

/** The browser's answer whether this site's storage is kept, and a way to ask for it. */
function usePersistence(): [boolean | null, () => Promise<void>] {
  const [granted, setGranted] = useState<boolean | null>(() => persistence.persistent());
  useEffect(() => {
    let live = true;
    navigator.storage?.persisted?.().then(
      (answer) => live && setGranted(answer),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  const ask = async () => {
    const answer = await persistence.request(false);
    if (answer !== null) setGranted(answer);
  };
  return [granted, ask];
}

function useUsage(): string | null {
  const [usage, setUsage] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    const estimate = navigator.storage?.estimate;
    if (!estimate) return;
    estimate.call(navigator.storage).then(
      (answer) => {
        if (live && typeof answer.usage === 'number' && typeof answer.quota === 'number') setUsage(`${formatByteSize(answer.usage)} of ${formatByteSize(answer.quota)}`);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return usage;
}

function useSearchPages(): number | null {
  const { ctx } = useStore();
  const [pages, setPages] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      ctx.store.searchStats().then(
        (stats) => {
          if (!live) return;
          setPages(stats.pages);
          if (stats.pending) timer = setTimeout(ask, SEARCH_POLL_MS);
        },
        () => live && setPages(null),
      );
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [ctx]);
  return pages;
}

function useConnectionMode(): string | null {
  const [mode, setMode] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    getNativePlatform()
      ?.storage()
      .then(
        (connection) => live && setMode(connection.mode),
        () => {},
      );
    return () => {
      live = false;
    };
  }, []);
  return mode;
}

function NativeRows() {
  const { ctx } = useStore();
  const mirror = useHandleState(ctx.mirror, ctx.onMirrorChange);
  const mode = useConnectionMode();
  if (mode === 'direct') {
    return (
      <SettingsRow label={T.inApp} help={T.direct}>
        <RowValue>On</RowValue>
      </SettingsRow>
    );
  }
  const shown = mirrorLabel(mirror?.state ?? 'off');
  return (
    <>
      <SettingsRow label={T.inApp} help={T.mirrored}>
        <RowValue warn={shown.warn}>{shown.text}</RowValue>
      </SettingsRow>
      {mirror?.error && (
        <SettingsRow label={T.problem} help={mirror.error}>
          <RowValue warn>{T.problem}</RowValue>
        </SettingsRow>
      )}
    </>
  );
}

function BrowserRows({ storePersistent }: { storePersistent: boolean }) {
  const [granted, protect] = usePersistence();
  const { askBackupChoice, dialog } = useBackupChoice();
  const { busy, downloadBackup } = useBackupDownload(askBackupChoice);
  const label = persistenceLabel(granted);
  return (
    <SettingsRow label={T.persistent} help={granted === false ? T.notProtected : T.protectedHelp}>
      <RowValue warn={granted === false}>{label}</RowValue>
      {granted === false && (
        <div className="flex gap-2">
          {storePersistent && (
            <Button variant="outline" size="sm" onClick={() => void protect()}>
              {T.protect}
            </Button>
          )}
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void downloadBackup()}>
            {T.backUp}
          </Button>
        </div>
      )}
      {dialog}
    </SettingsRow>
  );
}


export function DeviceStorageSection() {
  const { ctx } = useStore();
  const native = getNativePlatform() !== null;
  const storePersistent = ctx.mode === 'persistent';
  const usage = useUsage();
  const pages = useSearchPages();
  return (
    <SettingsSection id="device-storage" title={T.section}>
      <SettingsRow label={T.saved} help={storePersistent ? (native ? T.savedDesktop : T.savedBrowser) : T.notSaved}>
        <RowValue warn={!storePersistent}>{storePersistent ? 'On' : 'Off'}</RowValue>
      </SettingsRow>
      {native ? <NativeRows /> : <BrowserRows storePersistent={storePersistent} />}
      <SettingsRow label={T.usage}>
        <RowValue>{usage ?? T.unavailable}</RowValue>
      </SettingsRow>
      <SettingsRow label={T.searchIndex} help={searchIndexHelp(keyText('palette') || null)}>
        <RowValue>{pages === null ? T.unavailable : pagesText(pages)}</RowValue>
      </SettingsRow>
    </SettingsSection>
  );
}
