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

export function BootedFrame({ children }: { children: ReactNode }) {
  const { ctx, workspaces } = useStore();
  const startup = useHandleState(ctx.startup, ctx.onStartupChange);
  const eviction = useHandleState(ctx.eviction, ctx.onEvictionChange);
  const mirror = useHandleState(ctx.mirror, ctx.onMirrorChange);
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
  return (
    <>
      {ctx.mode === 'memory' && <MemoryStrip />}
      {getNativePlatform()?.updates && <UpdateNotice targets={appFlushTargets} />}
      {children}
    </>
  );
}

/** The store lives in this page only: say so on every screen. */
function MemoryStrip() {
  return (
    <div role="alert" className="bg-amber-100 px-4 py-2 text-center text-sm text-amber-950">
      This browser window can't save notes. They'll be lost when you close it.
    </div>
  );
}
