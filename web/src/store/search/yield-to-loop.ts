// Gives the worker's event loop a turn between slices of index work, so store operations that arrived meanwhile run.
// setTimeout(0) would do, but browsers stretch nested timeouts to 4 ms; a message port turns around at once.

let port: MessagePort | null = null;
const waiting: (() => void)[] = [];

function messagePort(): MessagePort {
  if (!port) {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => waiting.shift()?.();
    port = channel.port2;
  }
  return port;
}

export function yieldToEventLoop(): Promise<void> {
  if (typeof setImmediate === 'function') return new Promise((resolve) => setImmediate(resolve));
  return new Promise((resolve) => {
    waiting.push(resolve);
    messagePort().postMessage(null);
  });
}
