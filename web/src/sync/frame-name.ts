// The document name at the start of a sync frame, read without decoding the rest: a varuint length (7-bit groups,
// low group first, at most five groups) followed by that many bytes of UTF-8. Used to name the document whose frame
// was too large to send; anything unreadable names no document.

const MAX_GROUPS = 5;

export function frameDocName(frame: Uint8Array): string {
  return readName(frame)?.name ?? '';
}

function readName(frame: Uint8Array): { name: string; end: number } | null {
  let length = 0;
  let at = 0;
  for (;;) {
    if (at >= frame.length || at >= MAX_GROUPS) return null;
    const byte = frame[at];
    length += (byte & 0x7f) * 2 ** (7 * at);
    at++;
    if (byte < 0x80) break;
  }
  if (at + length > frame.length) return null;
  try {
    return { name: new TextDecoder('utf-8', { fatal: true }).decode(frame.subarray(at, at + length)), end: at + length };
  } catch {
    return null;
  }
}

/** A sync frame's document name and its sync step (0 step 1, 1 step 2, 2 update), or null for any other frame. */
export function frameSyncStep(frame: Uint8Array): { name: string; step: number } | null {
  const head = readName(frame);
  // Message type 0 (sync) and a one-byte step follow the name.
  if (!head || frame[head.end] !== 0 || head.end + 1 >= frame.length) return null;
  return { name: head.name, step: frame[head.end + 1] };
}
