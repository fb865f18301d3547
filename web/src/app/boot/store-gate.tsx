// The store gate: once per page it probes the local store, checks that the browser did not silently delete it,
// and either opens it or shows the screen that says why not. Every mount shares that one run.
import { useEffect, useState, type ReactNode } from 'react';
import { createWorkspaceRegistry, type WorkspaceRegistry } from '../../documents/workspace-registry';
import { getNativePlatform, isNativeApp } from '../../platform/load';
import type { LocalStoreHandle } from '../../store/client/local-store';
import { probeLocalStore } from '../../store/client/probe';
import { BootedFrame } from './booted-frame';
import { BrowserRestartScreen } from './browser-restart';
import { AppLossScreen, CannotCheckScreen, CouldNotStartScreen, LoadingScreen } from './screens';
import { checkStorageHealth } from './storage-health';
import { StoreProvider } from '../../workspaces/store-context';
import { createCookieJar } from './store-cookie';
import { markSmokeRun } from './smoke-mark';
import { setStoreMarker } from '../../store/client/store-marker';
import { installLockCleanup } from '../../sync/keys/plain-copies';

export type GateResult =
  | { kind: 'restart'; storeId: string }
  | { kind: 'restart-deleted' }
  | { kind: 'cannot-check' }
  | { kind: 'ready'; ctx: LocalStoreHandle; workspaces: WorkspaceRegistry };

/** Browsers that expose user-agent client hints are Chromium-based, and keep cookies across an eviction. */
function isChromium(): boolean {
  return typeof navigator !== 'undefined' && 'userAgentData' in navigator && !!(navigator as { userAgentData?: unknown }).userAgentData;
}

export async function runStoreGate(): Promise<GateResult> {
  const chromium = isChromium();
  const platform = getNativePlatform();
  const mirror = platform ? await platform.storage() : undefined;
  const outcome = await checkStorageHealth({
    probe: () => probeLocalStore({ simulateNoOpfs: false, mirror }),
    chromium,
    cookies: createCookieJar(),
  });
  if (outcome.kind !== 'start') return outcome;
  const ctx = outcome.probed.open({ adoptForeignEvicted: chromium, hello: outcome.decision.hello });
  setStoreMarker(ctx.storeId, !isNativeApp() && outcome.decision.lostNotice);
  // A failed write leaves the smoke run without its row, which is how the run fails.
  markSmokeRun(ctx.store).catch(() => {});
  installLockCleanup(ctx.store);
  return { kind: 'ready', ctx, workspaces: createWorkspaceRegistry(ctx.store) };
}

let gateRun: Promise<GateResult> | null = null;

export function storeGateOnce(): Promise<GateResult> {
  gateRun ??= runStoreGate();
  return gateRun;
}

type GateState = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'done'; result: GateResult };

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function StoreGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>({ status: 'loading' });
  useEffect(() => {
    let mounted = true;
    storeGateOnce().then(
      (result) => mounted && setState({ status: 'done', result }),
      (error: unknown) => mounted && setState({ status: 'failed', message: messageOf(error) }),
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (state.status === 'loading') return <LoadingScreen />;
  if (state.status === 'failed') return <CouldNotStartScreen message={state.message} />;
  const result = state.result;
  if (result.kind === 'cannot-check') return <CannotCheckScreen />;
  if (result.kind === 'restart' || result.kind === 'restart-deleted') {
    // Inside the host the notes are in its own storage, so this is always the safe variant.
    return isNativeApp() ? (
      <AppLossScreen safety="safe" />
    ) : (
      <BrowserRestartScreen storeId={result.kind === 'restart' ? result.storeId : undefined} />
    );
  }
  return (
    <StoreProvider value={{ ctx: result.ctx, workspaces: result.workspaces }}>
      <BootedFrame>{children}</BootedFrame>
    </StoreProvider>
  );
}
