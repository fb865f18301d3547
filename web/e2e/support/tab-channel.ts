import type { Page } from 'playwright-core';

/**
 * Runs store operations from inside the page as another tab would: raw requests to the owner on the tab channel
 * "quillbranch:db-rpc". Byte arguments travel as ['__bytes', [...numbers]] and are revived in the page.
 * The store id defaults to the one in the page's store cookie.
 */
export async function seedStore(page: Page, calls: [op: string, args: unknown[]][], storeId?: string): Promise<void> {
  const id = storeId ?? (await page.context().cookies()).find((c) => c.name.startsWith('qb_store_'))!.value;
  await page.evaluate(
    async ({ storeId, calls }) => {
      const channel = new BroadcastChannel('quillbranch:db-rpc');
      const revive = (value: unknown): unknown =>
        Array.isArray(value) && value[0] === '__bytes' ? new Uint8Array(value[1] as number[]) : Array.isArray(value) ? value.map(revive) : value;
      for (const [n, [op, args]] of calls.entries()) {
        const id = `seed:${n}`;
        await new Promise<void>((resolve, reject) => {
          channel.onmessage = (event) => {
            if (event.data.t !== 'res' || event.data.id !== id) return;
            if ('error' in event.data) reject(new Error(event.data.error));
            else resolve();
          };
          channel.postMessage({ t: 'req', s: storeId, id, op, args: revive(args) });
        });
      }
      channel.close();
    },
    { storeId: id, calls },
  );
}
