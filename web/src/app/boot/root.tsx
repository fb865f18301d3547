// The root of the application, mounted for its whole life: the store gate around every screen, and beside it the
// host's window, theme and file-drop wiring, the link interception and the toasts.
import { useEffect, useState, type ReactNode } from 'react';
import { useRouter } from '@tanstack/react-router';
import { toast, Toaster } from 'sonner';
import { NATIVE_DROP_EVENT } from '../../model/names/event-names';
import { installLinkInterception } from '../../platform/link-interception';
import { getNativePlatform, isNativeApp } from '../../platform/load';
import type { NativeFileDrop } from '../../platform/native-platform';
import { getServerUrl } from '../../session/connection';
import { useServerWatch } from '../../session/use-session';
import { useAuthCallback } from '../../session/use-app-google';
import { StoreGate } from './store-gate';
import { useTheme } from './theme';


let windowShown = false;

/** Shows the host's window once per page load, as soon as the root is drawn; the theme follows into its chrome. */
function useWindowShowAndTheme() {
  const { resolvedTheme } = useTheme();
  useEffect(() => {
    const platform = getNativePlatform();
    if (!platform || windowShown) return;
    windowShown = true;
    platform.hideSplash();
  }, []);
  useEffect(() => {
    getNativePlatform()?.setStatusBar(resolvedTheme);
  }, [resolvedTheme]);
}

/** Files the host reports dropped become a DOM event at the element under the drop point, if there is one. */
export function dispatchNativeDrop({ x, y, files }: NativeFileDrop, doc: Document = document): void {
  const target = doc.elementFromPoint(x, y);
  if (!target) return;
  target.dispatchEvent(new CustomEvent(NATIVE_DROP_EVENT, { bubbles: true, cancelable: true, detail: { files, clientX: x, clientY: y } }));
}

function useNativeFileDrop() {
  useEffect(() => getNativePlatform()?.onFileDrop((drop) => dispatchNativeDrop(drop)), []);
}

function useLinkInterception() {
  const router = useRouter();
  useEffect(() => {
    const platform = getNativePlatform();
    if (!platform || !isNativeApp()) return;
    return installLinkInterception({
      navigate: (path) => router.history.push(path),
      openExternal: (url) => platform.openExternal(url),
      serverUrl: getServerUrl,
    });
  }, [router]);
}

const NARROW = '(max-width: 767px)';

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof matchMedia === 'function' && matchMedia(NARROW).matches);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const query = matchMedia(NARROW);
    const follow = () => setNarrow(query.matches);
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return narrow;
}

/** A platform that brings the browser sign-in back through a route of its own: its outcome, told and followed. */
function useBrowserSignInReturn() {
  const router = useRouter();
  useAuthCallback((effects) => {
    if (effects.error) toast.error(effects.error);
    if (effects.success) toast.success(effects.success);
    if (effects.go) router.history.push(effects.go);
  });
}

export function AppRoot({ children }: { children: ReactNode }) {
  useWindowShowAndTheme();
  useBrowserSignInReturn();
  useNativeFileDrop();
  useLinkInterception();
  useServerWatch();
  const narrow = useNarrow();
  return (
    <>
      <StoreGate>{children}</StoreGate>
      <Toaster position={narrow ? 'top-center' : 'bottom-right'} />
    </>
  );
}
