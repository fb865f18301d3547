// Typing into a search field asks again at every keystroke; only the newest question of a field matters. A search
// names its lane, and a newer search of that lane cancels it: one still waiting never runs, and one running hears it
// through its signal (a direct session then stops the native read). The cancelled search fails with
// SEARCH_CANCELLED, so a caller never takes a stale or cut-short answer for a real one.
import { SEARCH_CANCELLED } from '../protocol';
import { yieldToEventLoop } from './yield-to-loop';

export class SearchLanes {
  private readonly running = new Map<string, AbortController>();

  async run<T>(lane: string, search: (signal: AbortSignal) => T | Promise<T>): Promise<T> {
    const controller = new AbortController();
    this.running.get(lane)?.abort();
    this.running.set(lane, controller);
    try {
      // Requests that arrived meanwhile are read first, so a newer search of the lane is seen before this one starts.
      await yieldToEventLoop();
      if (controller.signal.aborted) throw new Error(SEARCH_CANCELLED);
      const result = await search(controller.signal);
      if (controller.signal.aborted) throw new Error(SEARCH_CANCELLED);
      return result;
    } finally {
      if (this.running.get(lane) === controller) this.running.delete(lane);
    }
  }
}
