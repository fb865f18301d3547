import { describe, expect, it } from 'vitest';
import { SEALED_MIME } from '../../model/blob-ref';
import { storeFile } from '../../files/store-file';
import { sealFile as sealEnvelope } from '../e2ee-core';
import { openSealedFile, sealFile, keyringSealer } from './sealed-files';
import { FakeKeyring, newKey } from './testing/bridge-fixture';

const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

async function keyring(...epochs: number[]) {
  const ring = new FakeKeyring();
  for (const epoch of epochs) ring.keys.set(epoch, await newKey());
  return ring;
}

describe('sealed files', () => {
  it('seals a file that opens typed by its bytes, not by its name or declared type', async () => {
    const ring = await keyring(1);
    const sealed = await sealFile(new Blob([Uint8Array.from([...PNG_HEAD, 1, 2, 3])], { type: 'text/plain' }), ring);
    expect(sealed.type).toBe(SEALED_MIME);
    const opened = await openSealedFile(sealed, ring);
    expect(opened.type).toBe('image/png');
    expect([...new Uint8Array(await opened.arrayBuffer())]).toEqual([...PNG_HEAD, 1, 2, 3]);
  });

  it.each([
    [52_428_800, 'accepted', null],
    [52_428_801, 'refused', 'File is too large (50.0 MB). The limit is 50 MB.'],
  ])('a file of %i bytes is %s', async (size, _label, refusal) => {
    const ring = await keyring(1);
    const file = new Blob([new Uint8Array(size)]);
    if (refusal) await expect(sealFile(file, ring)).rejects.toThrow(refusal);
    else expect((await sealFile(file, ring)).size).toBe(size + 33);
  });

  it('is refused while locked, both ways', async () => {
    const ring = await keyring(1);
    const sealed = await sealFile(new Blob(['x']), ring);
    const locked = new FakeKeyring();
    const text = 'Encrypted files are locked on this device. Unlock them, then try again.';
    await expect(sealFile(new Blob(['x']), locked)).rejects.toMatchObject({ name: 'SealedFileLockedError', message: text });
    await expect(openSealedFile(sealed, locked)).rejects.toMatchObject({ name: 'SealedFileLockedError' });
    await expect(storeFile({ putBlob: async () => ({ hash: 'h', mime: SEALED_MIME, size: 1 }), sealer: keyringSealer(locked) }, new Blob(['x']), { sealed: true })).rejects.toMatchObject({ name: 'SealedFileLockedError' });
  });

  it('opens with the key of the envelope\'s epoch, not the current one', async () => {
    const ring = await keyring(1, 2);
    const old = await sealEnvelope(ring.keys.get(1)!, 1, new TextEncoder().encode('%PDF-1.7 old'));
    const opened = await openSealedFile(new Blob([old as Uint8Array<ArrayBuffer>]), ring);
    expect(await opened.text()).toBe('%PDF-1.7 old');
    expect(opened.type).toBe('application/pdf');
    ring.keys.delete(1);
    await expect(openSealedFile(new Blob([old as Uint8Array<ArrayBuffer>]), ring)).rejects.toMatchObject({ name: 'SealedFileLockedError' });
  });
});
