// Encryption asked for from a notice ("Encrypt it too" after a move): the node's dialog, opened by the shell.
import { useEffect } from 'react';
import { useCryptEntry } from '../../navigation/encryption/use-crypt-entry';
import type { ValueStore } from '../../navigation/shell-state/value-store';

export function EncryptRequest({ encrypting }: { encrypting: ValueStore<string | null> }) {
  const crypt = useCryptEntry();
  const request = crypt.request;
  useEffect(
    () =>
      encrypting.subscribe((id) => {
        if (id === null) return;
        encrypting.set(null);
        request(id);
      }),
    [encrypting, request],
  );
  return <>{crypt.dialog}</>;
}
