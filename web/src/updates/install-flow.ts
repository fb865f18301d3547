// What "Update" does: flush as a close would (sealed writers, document managers, then the mirror within 5 s),
// and only once the mirror confirms, download and install with a progress line. The install ends the program on
// success, so only failures come back here.
import { flushAll, type FlushTargets } from '../platform/close-hooks';
import type { Updates, UpdateProgress } from '../platform/native-platform';
import { failureText } from './update-state';

export const INSTALL_FLUSH_MS = 5000;

export interface InstallToasts {
  loading(text: string): void;
  failed(title: string, description: string): void;
}

export interface InstallFlow {
  version: string;
  updates: Updates;
  flushMirror(timeoutMs: number): Promise<boolean>;
  targets: FlushTargets;
  toasts: InstallToasts;
}

export function progressText(version: string, progress: UpdateProgress): string {
  const base = `Downloading Norvane ${version}...`;
  if (progress.total === null || progress.total === 0) return base;
  return `${base} ${Math.min(100, Math.round((progress.downloaded / progress.total) * 100))}%`;
}

async function flushed(flow: InstallFlow): Promise<boolean> {
  try {
    await flushAll(flow.targets.sealedWriters());
    await flushAll(flow.targets.docManagers());
    return (await flow.flushMirror(INSTALL_FLUSH_MS)) === true;
  } catch {
    return false;
  }
}

/** One install at a time per notice: `busy` is the notice's mark. */
export async function runInstall(flow: InstallFlow, busy: { current: boolean }): Promise<void> {
  if (busy.current) return;
  busy.current = true;
  flow.toasts.loading(`Preparing Norvane ${flow.version}...`);
  if (!(await flushed(flow))) {
    busy.current = false;
    flow.toasts.failed('Not updated', "Your notes aren't saved to the app's storage yet. Try again in a moment.");
    return;
  }
  try {
    await flow.updates.install((progress) => flow.toasts.loading(progressText(flow.version, progress)));
  } catch (error) {
    busy.current = false;
    flow.toasts.failed('Update failed', failureText(error, 'Something went wrong.'));
  }
}
