// The document name at the start of a sync frame, read without decoding the rest: a varuint length (7-bit groups,
// low group first, at most five groups) followed by that many bytes of UTF-8. Used to name the document whose frame
// was too large to send; anything unreadable names no document.

const MAX_GROUPS = 5;

export function frameDocName(frame: Uint8Array): string {
  let length = 0;
  let at = 0;
  for (;;) {
    if (at >= frame.length || at >= MAX_GROUPS) return '';
    const byte = frame[at];
    length += (byte & 0x7f) * 2 ** (7 * at);
    at++;
    if (byte < 0x80) break;
  }
  if (at + length > frame.length) return '';
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(frame.subarray(at, at + length));
  } catch {
    return '';
  }
}
