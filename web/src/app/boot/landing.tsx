// The landing route "/": decides where this start goes and replaces itself with that address.
import { useEffect, useRef, useState } from 'react';
import { useRouter } from '@tanstack/react-router';
import { useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { useStartInputs } from '../../session/use-session';
import { LoadingScreen } from './screens';
import { decideStart, readVerificationReturn, resolveLocalStart, targetPath, verificationErrorText, type VerificationReturn } from './start';
import { useStore } from '../../workspaces/store-context';
import { reconcileAccount } from '../../workspaces/use-server-workspaces';
import { TEXT } from './texts';

let verificationRead = false;

/** Once per load: takes the verification return out of the address without a new history entry. */
function takeVerificationReturn(): VerificationReturn {
  if (verificationRead) return null;
  verificationRead = true;
  const found = readVerificationReturn(location.search);
  if (found) {
    const url = new URL(location.href);
    url.searchParams.delete('verified');
    url.searchParams.delete('error');
    history.replaceState(history.state, '', url.pathname + url.search + url.hash);
  }
  return found;
}

export function Landing() {
  const { ctx, workspaces } = useStore();
  const router = useRouter();
  const [verification] = useState(takeVerificationReturn);
  const toasted = useRef(false);
  const client = useQueryClient();
  const inputs = useStartInputs();
  const decision = decideStart(inputs);
  const accountId = inputs.session.status === 'success' ? (inputs.session.data?.user.id ?? null) : null;

  useEffect(() => {
    if (verification && 'verified' in verification && !toasted.current) {
      toasted.current = true;
      toast.success(TEXT.emailVerified);
    }
  }, [verification]);

  useEffect(() => {
    if (decision === 'wait') return;
    let left = false;
    const go = (path: string) => {
      if (!left) router.history.replace(path);
    };
    if (verification && 'error' in verification && !toasted.current) {
      toasted.current = true;
      toast.error(verificationErrorText(verification.code));
    }
    if (decision === 'admin-setup') go('/setup/admin');
    else if (decision === 'sign-in') go('/sign-in');
    else {
      const reconcile = accountId ? () => reconcileAccount({ store: ctx.store, registry: workspaces, client, accountId }) : null;
      void resolveLocalStart(ctx.store, workspaces, reconcile).then((target) => go(targetPath(target)));
    }
    return () => {
      left = true;
    };
  }, [decision, accountId, client, ctx, workspaces, router, verification]);

  return <LoadingScreen screen="landing" />;
}
