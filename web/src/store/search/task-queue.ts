// One task at a time, in order. Indexing work never overlaps, so a pass always sees the tables the previous one left;
// a task's failure is swallowed because the next notice or start retries it.
export class SerialTaskQueue {
  private tail: Promise<void> = Promise.resolve();
  private count = 0;
  private idleWaiters: (() => void)[] = [];

  /** Tasks queued or running. */
  get size(): number {
    return this.count;
  }

  push(task: () => unknown): Promise<void> {
    this.count += 1;
    const run = this.tail.then(async () => {
      try {
        await task();
      } catch {
        // swallowed: see above
      } finally {
        this.count -= 1;
        if (this.count === 0) this.wakeIdle();
      }
    });
    this.tail = run;
    return run;
  }

  /** Resolves once nothing is queued or running. */
  idle(): Promise<void> {
    if (this.count === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  private wakeIdle(): void {
    const waiters = this.idleWaiters;
    this.idleWaiters = [];
    for (const wake of waiters) wake();
  }
}
