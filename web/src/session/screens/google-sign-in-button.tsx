// "Continue with Google": in the desktop host the sign-in runs in the system browser and returns through the
// host's loopback listener; in a browser the page leaves for Google and comes back to the return path.
import { useRouter } from '@tanstack/react-router';
import { getNativePlatform } from '../connection';
import { oauthErrorText, GOOGLE_FAILED } from '../oauth-error-text';
import { useAppGoogleSignIn } from '../use-app-google';
import { useGoogleSignInInBrowser, useServerInfo } from '../use-session';
import { AuthRequestError } from '../errors';
import { Button } from '../../ui/button';
import { InlineError } from './auth-card';

export const GOOGLE_TEXT = { label: 'Continue with Google', waiting: 'Waiting for your browser…', cancel: 'Cancel', or: 'or' };

function GoogleMark() {
  return (
    <svg aria-hidden="true" width="16" height="16" viewBox="0 0 48 48">
      <path fill="#4285F4" d="M45.1 24.5c0-1.6-.1-3.1-.4-4.5H24v8.5h11.8c-.5 2.8-2.1 5.1-4.4 6.7v5.5h7.1c4.2-3.8 6.6-9.5 6.6-16.2z" />
      <path fill="#34A853" d="M24 46c5.9 0 10.9-2 14.5-5.3l-7.1-5.5c-2 1.3-4.5 2.1-7.4 2.1-5.7 0-10.6-3.8-12.3-9.1H4.4v5.7C8 41.1 15.4 46 24 46z" />
      <path fill="#FBBC05" d="M11.7 28.2c-.4-1.3-.7-2.7-.7-4.2s.3-2.9.7-4.2v-5.7H4.4C2.9 17.1 2 20.5 2 24s.9 6.9 2.4 9.9l7.3-5.7z" />
      <path fill="#EA4335" d="M24 10.7c3.2 0 6.1 1.1 8.4 3.3l6.3-6.3C34.9 4.2 29.9 2 24 2 15.4 2 8 6.9 4.4 14.1l7.3 5.7c1.7-5.3 6.6-9.1 12.3-9.1z" />
    </svg>
  );
}

function Divider() {
  return (
    <div className="flex items-center gap-3 text-xs opacity-60" aria-hidden="true">
      <span className="h-px flex-1 bg-current opacity-30" />
      {GOOGLE_TEXT.or}
      <span className="h-px flex-1 bg-current opacity-30" />
    </div>
  );
}

function DesktopGoogle({ returnTo }: { returnTo: string }) {
  const router = useRouter();
  const google = useAppGoogleSignIn();
  async function start() {
    const outcome = await google.start({ purpose: 'sign-in', returnTo });
    if (outcome.ok) router.history.replace(returnTo);
  }
  return (
    <>
      <div className="flex gap-2">
        <Button type="button" variant="outline" className="flex-1 justify-center" disabled={google.pending} onClick={() => void start()}>
          <GoogleMark />
          {google.pending ? GOOGLE_TEXT.waiting : GOOGLE_TEXT.label}
        </Button>
        {google.pending && (
          <Button type="button" variant="ghost" onClick={google.cancel}>
            {GOOGLE_TEXT.cancel}
          </Button>
        )}
      </div>
      <InlineError text={google.message} />
    </>
  );
}

function BrowserGoogle({ returnTo, errorReturnTo, hint }: { returnTo: string; errorReturnTo: string; hint?: string }) {
  const google = useGoogleSignInInBrowser();
  const failure = google.error ? ((google.error instanceof AuthRequestError && google.error.code && oauthErrorText(google.error.code)) || GOOGLE_FAILED) : null;
  return (
    <>
      <Button
        type="button"
        variant="outline"
        className="justify-center"
        disabled={google.isPending}
        onClick={() => google.mutate({ callbackURL: returnTo, errorCallbackURL: errorReturnTo, ...(hint ? { loginHint: hint } : {}) })}
      >
        <GoogleMark />
        {GOOGLE_TEXT.label}
      </Button>
      <InlineError text={failure} />
    </>
  );
}

export function GoogleSignInButton({ returnTo, errorReturnTo, hint }: { returnTo: string; errorReturnTo: string; hint?: string }) {
  const info = useServerInfo();
  if (info.data?.auth?.google !== true) return null;
  const platform = getNativePlatform();
  if (platform && !platform.signInInBrowser) return null;
  return (
    <>
      {platform ? <DesktopGoogle returnTo={returnTo} /> : <BrowserGoogle returnTo={returnTo} errorReturnTo={errorReturnTo} {...(hint ? { hint } : {})} />}
      <Divider />
    </>
  );
}
