// When the editor's background work on a long page (drawing placeholders, reading the rest of the page) may run:
// in the browser's idle time, and never within a moment of typing, since each step can hold a frame or two.

/** How long after the last input background work waits. */
export const QUIET_AFTER_TYPING_MS = 250;
// A busy page may never be idle; a step then runs after this long anyway.
const IDLE_TIMEOUT_MS = 50;

/** Runs `step` in the next idle period (or after the time-out); returns what cancels it. */
export function whenIdle(step: (deadline?: IdleDeadline) => void): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(step, { timeout: IDLE_TIMEOUT_MS });
    return () => cancelIdleCallback(handle);
  }
  const handle = setTimeout(() => step(), 16);
  return () => clearTimeout(handle);
}

/**
 * Runs `step` in an idle period once `held()` is false (typing, a composition, a long paste), looking again a quiet
 * time later while it is true; returns what cancels it.
 */
export function whenIdleAndFree(held: () => boolean, step: (deadline?: IdleDeadline) => void): () => void {
  let cancel = (): void => undefined;
  const attempt = (): void => {
    cancel = whenIdle((deadline) => {
      if (!held()) return step(deadline);
      const timer = setTimeout(attempt, QUIET_AFTER_TYPING_MS);
      cancel = () => clearTimeout(timer);
    });
  };
  attempt();
  return () => cancel();
}
