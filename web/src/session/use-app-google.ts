// The interface side of the browser sign-in: the button's hook, and what the application does once a callback
// delivered by a platform's own route has been completed.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { DELETE_REAUTH_USER_KEY } from '../model/names/storage-keys';
import { cancelAppGoogleSignIn, completeAppGoogleCallback, startAppGoogleSignIn, type AppGoogleOptions, type AppGoogleOutcome } from './app-google';
import { getNativePlatform } from './connection';
import type { AuthSession } from './server-info-shape';
import { refreshAuthState } from './use-session';

export type AppGoogleStart = { ok: true; session: AuthSession | null; result: Extract<AppGoogleOutcome, { ok: true }> } | { ok: false; message: string | null };

const sessionAfterSignIn = (client: QueryClient) => refreshAuthState(client, false).catch(() => null);

export function useAppGoogleSignIn() {
  const client = useQueryClient();
  const [pending, setPending] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const attempts = useRef(0);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const start = useCallback(
    async (options: AppGoogleOptions): Promise<AppGoogleStart> => {
      const attempt = ++attempts.current;
      // An older attempt's ending must not clear the newer one's state.
      const newest = () => shown.current && attempt === attempts.current;
      setPending(true);
      setMessage(null);
      const result = await startAppGoogleSignIn(options);
      if (!result.ok) {
        if (newest()) {
          setPending(false);
          setMessage(result.message);
        }
        return result;
      }
      const session = await sessionAfterSignIn(client);
      if (newest()) setPending(false);
      return { ok: true, session, result };
    },
    [client],
  );
  return { start, cancel: cancelAppGoogleSignIn, pending, message };
}

export const reauthElsewhereText = (email: string) => `You're now signed in as ${email}. Nothing was deleted.`;

export interface CallbackEffects {
  go?: string;
  error?: string;
  success?: string;
}

/** Where a completed callback takes the application, and what it says. */
export async function afterAppGoogleCallback(client: QueryClient, outcome: AppGoogleOutcome): Promise<CallbackEffects> {
  if (!outcome.ok) return outcome.message ? { error: outcome.message } : {};
  const session = await sessionAfterSignIn(client);
  if (outcome.purpose === 'sign-in') return { go: outcome.returnTo };
  if (session && session.user.id === outcome.userId) {
    try {
      sessionStorage.setItem(DELETE_REAUTH_USER_KEY, session.user.id);
    } catch {
      // without the mark the deletion simply asks again
    }
    return { go: outcome.returnTo + '?delete=1' };
  }
  return session ? { go: outcome.returnTo, success: reauthElsewhereText(session.user.email) } : { go: outcome.returnTo };
}

/** Mounted once by the root: a platform with its own callback route hands its callbacks here. */
export function useAuthCallback(apply: (effects: CallbackEffects) => void): void {
  const client = useQueryClient();
  const latest = useRef(apply);
  latest.current = apply;
  useEffect(
    () =>
      getNativePlatform()?.onAuthCallback?.((params) => {
        void completeAppGoogleCallback(params).then(async (outcome) => {
          if (outcome) latest.current(await afterAppGoogleCallback(client, outcome));
        });
      }),
    [client],
  );
}
