// The sentence a sign-in screen shows for a failed call: one table for every screen, so a known code never shows
// the server's own wording.
import { AuthRequestError } from '../errors';

export type AuthErrorContext = 'sign-in' | 'sign-up' | 'change-password' | 'reset-password' | 'other';

export const PASSWORD_TOO_SHORT = 'Use at least 10 characters for the password';
export const MIN_PASSWORD_LENGTH = 10;

export function authErrorText(error: unknown, context: AuthErrorContext = 'other'): string {
  if (!(error instanceof AuthRequestError)) return 'Something went wrong. Try again.';
  const { status, code } = error;
  if (status === 0) return "Can't reach the server. Check your connection and try again.";
  if (status === 429) return 'Too many tries. Wait a minute.';
  if (status >= 500) return 'The server had a problem. Try again in a moment.';
  if (code === 'EMAIL_NOT_VERIFIED') return 'Check your inbox to verify your email, then sign in.';
  if (context === 'sign-in') return 'Email or password is wrong';
  if (context === 'sign-up') {
    if (code === 'ADMIN_EXISTS') return 'An admin already exists';
    if (code === 'MEMBER_LIMIT') return 'This server has reached its member limit. Ask the server admin.';
    if (code === 'SIGNUP_CLOSED' || status === 403) return 'Sign-up is closed on this server';
    if (code === 'USER_ALREADY_EXISTS' || status === 422) return 'An account with this email already exists';
    if (code === 'PASSWORD_TOO_SHORT') return PASSWORD_TOO_SHORT;
    if (code === 'INVALID_EMAIL') return 'Enter a valid email address';
  }
  if (context === 'change-password' && code === 'INVALID_PASSWORD') return 'The current password is wrong';
  if ((context === 'change-password' || context === 'reset-password') && code === 'PASSWORD_TOO_SHORT') return 'Use at least 10 characters for the new password';
  if (context === 'reset-password' && code === 'INVALID_TOKEN') return 'This link has expired or was already used';
  return error.message;
}

export function isEmailNotVerified(error: unknown): boolean {
  return error instanceof AuthRequestError && error.code === 'EMAIL_NOT_VERIFIED';
}

/** Checked before any form sends a password: a short one never reaches the server. */
export function checkPassword(password: string): string | null {
  return password.length < MIN_PASSWORD_LENGTH ? PASSWORD_TOO_SHORT : null;
}
