// Whom this device trusts for the workspace's keys: the member who shared them (with the fingerprint computed here
// from their key, for comparing by hand) and keys that could not be verified and so are not used.
import { useEffect, useState } from 'react';
import { fingerprintDisplay, keyFingerprint } from '../../sync/e2ee-core';
import { SHARED_BY_NOTE, sharedByText, UNVERIFIED_BODY, UNVERIFIED_STATE, UNVERIFIED_TITLE } from '../../sync/keys/trust-texts';
import type { TrustResult } from '../../sync/keys/workspace-keys';

function useFingerprint(publicKey: string | undefined): string | null {
  const [shown, setShown] = useState<{ publicKey: string; fingerprint: string } | null>(null);
  useEffect(() => {
    if (!publicKey) return;
    let live = true;
    keyFingerprint(publicKey).then(
      (fingerprint) => live && setShown({ publicKey, fingerprint }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [publicKey]);
  return shown && shown.publicKey === publicKey ? shown.fingerprint : null;
}

export function TrustRows({ trust, nameOf }: { trust: TrustResult | null; nameOf(userId: string): string | null }) {
  const sharedBy = trust?.sharedBy ?? null;
  const fingerprint = useFingerprint(sharedBy?.publicKey);
  if (!trust) return null;
  return (
    <>
      {sharedBy && (
        <div data-trust="shared-by" className="mt-3 text-sm">
          <p className="font-medium">{sharedByText(nameOf(sharedBy.userId))}</p>
          <p className="opacity-70">{SHARED_BY_NOTE}</p>
          <code data-fingerprint="">{fingerprint ? fingerprintDisplay(fingerprint) : '—'}</code>
        </div>
      )}
      {trust.unverified.length > 0 && (
        <div data-trust="unverified" className="mt-3 flex items-start justify-between gap-3 text-sm">
          <div>
            <p className="font-medium">{UNVERIFIED_TITLE}</p>
            <p className="opacity-70">{UNVERIFIED_BODY}</p>
          </div>
          <span className="whitespace-nowrap text-xs opacity-70">{UNVERIFIED_STATE}</span>
        </div>
      )}
    </>
  );
}
