import { describe, expect, it } from 'vitest';
import { frameDocName, frameSyncStep } from './frame-name';

/** A frame as the provider writes it: the name's varuint length and UTF-8 bytes, then the message. */
function frame(name: string, rest = [0, 2, 1]): Uint8Array {
  const text = new TextEncoder().encode(name);
  const length: number[] = [];
  let n = text.length;
  while (n >= 0x80) {
    length.push((n & 0x7f) | 0x80);
    n >>>= 7;
  }
  length.push(n);
  return new Uint8Array([...length, ...text, ...rest]);
}

describe('frameDocName', () => {
  const long = (length: number) => 'n'.repeat(length);
  it.each([
    ['one length group', long(5)],
    ['two length groups', long(300)],
    ['multi-byte UTF-8', 'ws:w1:page:é✓'],
  ])('reads a name with %s', (_label, name) => {
    expect(frameDocName(frame(name))).toBe(name);
  });

  it('reads a length of five groups', () => {
    // 2^28 needs five groups; the frame is cut short, but the prefix itself is read.
    const bytes = new Uint8Array([0x80, 0x80, 0x80, 0x80, 0x01]);
    expect(frameDocName(bytes)).toBe('');
    const five = new Uint8Array([0x83, 0x80, 0x80, 0x80, 0x00, 0x61, 0x62, 0x63]);
    expect(frameDocName(five)).toBe('abc');
  });

  it.each([
    ['six length groups', new Uint8Array([0x83, 0x80, 0x80, 0x80, 0x80, 0x00, 0x61, 0x62, 0x63])],
    ['a name cut short', frame(long(10)).subarray(0, 6)],
    ['an empty frame', new Uint8Array(0)],
    ['a length that never ends', new Uint8Array([0x80, 0x80])],
    ['bytes that are not UTF-8', new Uint8Array([2, 0xc3, 0x28])],
  ])('gives no name for %s', (_label, bytes) => {
    expect(frameDocName(bytes)).toBe('');
  });
});

describe('frameSyncStep', () => {
  it.each([
    ['a sync step 1', [0, 0, 1], { name: 'ws:w:index', step: 0 }],
    ['an update', [0, 2, 5], { name: 'ws:w:index', step: 2 }],
    ['an awareness frame', [1, 3], null],
    ['a frame that ends after its type', [0], null],
  ])('reads %s', (_label, rest, expected) => {
    expect(frameSyncStep(frame('ws:w:index', rest))).toEqual(expected);
  });
});
