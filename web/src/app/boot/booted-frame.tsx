// The frame around every screen once the store is open: the start-up phases, the host's loss screens, and the
// effects that keep the store marker, the cookie and the host's pause and close hooks in step with the store.
import { useEffect, useState, type ReactNode } from 'react';
import { installNativeHooks } from '../../platform/close-hooks';
import { getNativePlatform, isNativeApp } from '../../platform/load';
import { keepFlushing, mirrorSafety } from './eviction-state';
import { appFlushTargets } from './flush-targets';
import { AppLossScreen, CantOpenScreen, LoadingScreen, RestoringScreen } from './screens';
import { DELETED_COOKIE } from './storage-health';
import { useHandleState, useStore } from '../../workspaces/store-context';
import { createCookieJar } from './store-cookie';
import { markStoreUnhealthy, refreshStoreMarker } from '../../store/client/store-marker';
import { requestPersistenceAtStart } from '../../store/client/storage-persistence';
import { UpdateNotice } from '../../updates/update-notice';
import { followReplaces } from '../../workspaces/restore/replace-reload';
import { StorageBanners } from '../shell/storage-banners';
import { LostNotesNotice } from '../shell/notes-gone-notice';
import { lossNeedsRestart, loadLossRows, StorageLossDialog, type LossRow, type LostEviction } from '../shell/storage-loss-dialog';
import { runLossDownload } from '../backup/loss-download';
import { liveWorkspaces } from '../../documents/doc-manager';
import { BrowserRestartScreen } from './browser-restart';
import { useBlobGcSchedule } from './blob-gc-schedule';

export function BootedFrame({ children }: { children: ReactNode }) {
  const { ctx, workspaces } = useStore();
  const startup = useHandleState(ctx.startup, ctx.onStartupChange);
  const eviction = useHandleState(ctx.eviction, ctx.onEvictionChange);
  const mirror = useHandleState(ctx.mirror, ctx.onMirrorChange);
  const paused = useHandleState(ctx.paused, ctx.onPausedChange);
  const native = isNativeApp();
  const [flushed, setFlushed] = useState(false);

  useEffect(() => {
    const platform = getNativePlatform();
    if (!native || !platform) return;
    return installNativeHooks({
      platform,
      flushMirror: (timeoutMs) => ctx.flushMirror(timeoutMs),
      targets: appFlushTargets,
      visibility: document,
    });
  }, [native, ctx]);

  useEffect(() => {
    if (eviction === 'ok') return;
    markStoreUnhealthy();
    createCookieJar().write(DELETED_COOKIE);
    // The host's mirror may still take the last changes; keep pushing until it confirms.
    if (native) return keepFlushing((ms) => ctx.flushMirror(ms), () => setFlushed(true));
  }, [eviction, native, ctx]);

  useEffect(() => requestPersistenceAtStart(native), [native]);

  useEffect(() => followReplaces(), []);

  useBlobGcSchedule(ctx, workspaces, eviction);

  useEffect(() => {
    let live = true;
    workspaces
      .listWorkspaces()
      .then((list) => live && list.length > 0 && refreshStoreMarker())
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [workspaces]);

  if (startup.phase === 'failed') return <CantOpenScreen error={startup.error} native={native} />;
  if (startup.phase === 'restoring') return <RestoringScreen rows={startup.rows} bytes={startup.bytes} />;
  if (startup.phase === 'starting') return <LoadingScreen screen="starting" />;
  if (native && eviction !== 'ok') return <AppLossScreen safety={mirrorSafety(mirror, flushed)} />;
  const frame = (
    <>
      <StorageBanners mode={ctx.mode} paused={paused} eviction={eviction} />
      {!native && <LostNotesNotice />}
      {getNativePlatform()?.updates && <UpdateNotice targets={appFlushTargets} />}
      {children}
    </>
  );
  if (eviction !== 'ok') return <BrowserLoss eviction={eviction}>{frame}</BrowserLoss>;
  return frame;
}

/** The browser deleted the store under this tab: save what the tab holds, or restart when it holds nothing. */
function BrowserLoss({ eviction, children }: { eviction: LostEviction; children: ReactNode }) {
  const { ctx, workspaces } = useStore();
  // Counted when the loss is seen: what the tab holds then is all there is to save.
  const [held] = useState(() => liveWorkspaces().length);
  const [rows, setRows] = useState<LossRow[] | null>(null);

  useEffect(() => {
    if (held === 0 && eviction === 'owner-gone') return;
    let live = true;
    void loadLossRows(() => workspaces.listWorkspaces(), liveWorkspaces).then((found) => live && setRows(found));
    return () => {
      live = false;
    };
  }, [workspaces, held, eviction]);

  if (lossNeedsRestart(eviction, held, rows)) return <BrowserRestartScreen />;
  return (
    <>
      {children}
      <StorageLossDialog eviction={eviction} rows={rows} download={(row) => runLossDownload({ store: ctx.store, eviction }, row)} />
    </>
  );
}
