// The sentence for the `error` a Google sign-in comes back with; a declined consent shows nothing.

export const GOOGLE_FAILED = "Google sign-in didn't work. Try again.";

const TEXTS: Record<string, string | null> = {
  access_denied: null,
  account_not_linked: 'An account with this email already exists. Sign in with your password, then connect Google in Settings.',
  account_already_linked_to_different_user: 'That Google account is connected to another Norvane account.',
  SIGNUP_CLOSED: 'Sign-up is closed on this server',
  MEMBER_LIMIT: 'This server has reached its member limit. Ask the server admin.',
  ADMIN_SETUP_FIRST: 'Create the admin account with an email and password first.',
  GOOGLE_ALREADY_CONNECTED: 'A Google account is already connected to this account.',
};

export function oauthErrorText(error: string): string | null {
  return Object.hasOwn(TEXTS, error) ? (TEXTS[error] as string | null) : GOOGLE_FAILED;
}
