// Where the narrow layout's "Back" button goes. A settings sub-page returns to the overview: by stepping back when
// the overview is the entry before this one (so forward still works as expected), else by replacing this entry.
// Elsewhere it steps back, or with nothing to step back to, replaces the entry with the workspace's Pages screen.
import type { RouterHistory } from '@tanstack/react-router';

export type BackTarget = { kind: 'back' } | { kind: 'replace'; to: string };

export function backTarget(path: string, base: string, previousPath: string | null, canGoBack: boolean): BackTarget {
  const overview = base + '/settings';
  if (path.startsWith(overview + '/')) {
    return previousPath !== null && trimmed(previousPath) === overview && canGoBack ? { kind: 'back' } : { kind: 'replace', to: overview };
  }
  return canGoBack ? { kind: 'back' } : { kind: 'replace', to: base + '/pages' };
}

function trimmed(path: string): string {
  return path.length > 1 ? path.replace(/\/$/, '') : path;
}

/**
 * The paths of the history entries seen in this tab, by their position in the history, so "the entry before this
 * one" can be named. Entries from before the page loaded are unknown.
 */
const trails = new WeakMap<RouterHistory, Map<number, string>>();

export function followHistory(history: RouterHistory): void {
  if (trails.has(history)) return;
  const paths = new Map<number, string>();
  const record = () => paths.set(history.location.state.__TSR_index ?? 0, history.location.pathname);
  record();
  // Followed for the life of the history, which is the life of the tab.
  history.subscribe(record);
  trails.set(history, paths);
}

export function previousPath(history: RouterHistory): string | null {
  const index = history.location.state.__TSR_index ?? 0;
  return trails.get(history)?.get(index - 1) ?? null;
}
