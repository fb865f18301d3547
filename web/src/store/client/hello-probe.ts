// Asks the other tabs whether one of them still holds a deleted store: any tab that knows its store was deleted
// answers a hello with "evicted".
import { DB_CHANNEL } from '../../model/names/channel-names';
import { isTabMessage } from './tab-message';

export const HELLO_TIMEOUT_MS = 2000;

export function helloProbe(channel: BroadcastChannel | string = DB_CHANNEL, storeId: string, timeoutMs = HELLO_TIMEOUT_MS): Promise<boolean> {
  const own = typeof channel === 'string';
  const port = typeof channel === 'string' ? new BroadcastChannel(channel) : channel;
  return new Promise((resolve) => {
    const finish = (answer: boolean) => {
      clearTimeout(timer);
      port.removeEventListener('message', onMessage);
      if (own) port.close();
      resolve(answer);
    };
    const onMessage = (event: MessageEvent) => {
      if (isTabMessage(event.data) && event.data.t === 'evicted') finish(true);
    };
    const timer = setTimeout(() => finish(false), timeoutMs);
    port.addEventListener('message', onMessage);
    port.postMessage({ t: 'hello', s: storeId });
  });
}
