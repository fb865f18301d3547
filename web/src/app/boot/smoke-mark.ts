// The web application's part of the host's smoke self-test (`norvane --smoke <report>`). The host opens the page
// with "?smoke=<run id>"; once the store is open the application writes that id into the store itself, as meta row
// "smoke_run". The host's check passes only when it finds this row, so a run whose own writes fail cannot pass on
// rows the native side wrote at open.
import type { LocalStore } from '../../store/client/local-store';

export const SMOKE_MARK_KEY = 'smoke_run';
const RUN_ID = /^[0-9a-f]{32}$/;

export function smokeRunId(search: string): string | null {
  const id = new URLSearchParams(search).get('smoke');
  return id && RUN_ID.test(id) ? id : null;
}

// Read once at start: the application's routes replace the address soon after.
const startedWith = typeof location === 'undefined' ? null : smokeRunId(location.search);

export function markSmokeRun(store: Pick<LocalStore, 'setMeta'>, id: string | null = startedWith): Promise<void> {
  return id ? store.setMeta(SMOKE_MARK_KEY, id) : Promise.resolve();
}
