// What a paste event's clipboard holds, read once per type: WebKitGTK copies the whole text out of the clipboard on
// every read (tens of milliseconds for a few megabytes), and more than one handler looks at the same paste.

const reads = new WeakMap<Event, Map<string, string>>();

/** The event's clipboard data of this type, read on the first ask. */
export function pastedData(event: ClipboardEvent, type: string): string {
  let read = reads.get(event);
  if (!read) {
    read = new Map();
    reads.set(event, read);
  }
  let value = read.get(type);
  if (value === undefined) {
    value = event.clipboardData?.getData(type) ?? '';
    read.set(type, value);
  }
  return value;
}
