import type { Page } from 'playwright-core';

/**
 * Runs store operations from inside the page as another tab would: raw requests to the owner on the tab channel
 * "quillbranch:db-rpc". Byte arguments travel as ['__bytes', [...numbers]] and are revived in the page.
 * The store id defaults to the one in the page's store cookie.
 */
export async function seedStore(page: Page, calls: [op: string, args: unknown[]][], storeId?: string): Promise<void> {
  await askStore(page, calls, storeId);
}

/** One store operation asked as another tab would; resolves to its answer. */
export async function queryStore<T = unknown>(page: Page, op: string, args: unknown[], storeId?: string): Promise<T> {
  return (await askStore(page, [[op, args]], storeId))[0] as T;
}

async function askStore(page: Page, calls: [op: string, args: unknown[]][], storeId?: string): Promise<unknown[]> {
  const id = storeId ?? (await page.context().cookies()).find((c) => c.name.startsWith('qb_store_'))!.value;
  return page.evaluate(
    async ({ storeId, calls }) => {
      const channel = new BroadcastChannel('quillbranch:db-rpc');
      const revive = (value: unknown): unknown =>
        Array.isArray(value) && value[0] === '__bytes' ? new Uint8Array(value[1] as number[]) : Array.isArray(value) ? value.map(revive) : value;
      const answers: unknown[] = [];
      for (const [n, [op, args]] of calls.entries()) {
        const id = `seed:${crypto.randomUUID()}:${n}`;
        answers.push(
          await new Promise<unknown>((resolve, reject) => {
            channel.onmessage = (event) => {
              if (event.data.t !== 'res' || event.data.id !== id) return;
              if ('error' in event.data) reject(new Error(event.data.error));
              else resolve(event.data.result);
            };
            channel.postMessage({ t: 'req', s: storeId, id, op, args: revive(args) });
          }),
        );
      }
      channel.close();
      return answers;
    },
    { storeId: id, calls },
  );
}
