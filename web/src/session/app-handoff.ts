// The two server calls of a sign-in that finishes in the system browser: the address it opens, and the exchange
// of the code it brings back for a session token.
import { authCall, getAuthClient } from './auth-client';
import { serverOrigin } from './connection';

export function appGoogleUrl({ challenge, state, returnUrl, hint }: { challenge: string; state: string; returnUrl: string; hint?: string }): string {
  const url = new URL('/api/v1/app-auth/google', serverOrigin());
  url.searchParams.set('challenge', challenge);
  url.searchParams.set('state', state);
  url.searchParams.set('return', returnUrl);
  if (hint) url.searchParams.set('hint', hint);
  return url.toString();
}

export async function exchangeAppHandoff(body: { code: string; verifier: string }): Promise<void> {
  await authCall(getAuthClient().exchangeAppHandoff(body));
}
