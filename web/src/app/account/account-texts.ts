// The words of the account settings page and its dialogs, and the one table that turns a refused deletion into a
// sentence.
import { AccountDeletionError } from '../../session/errors';

export const TRANSFER_FIRST = 'TRANSFER_FIRST';
export const REAUTH_REQUIRED = 'REAUTH_REQUIRED';

export function accountDeletionErrorText(error: unknown): string {
  if (!(error instanceof AccountDeletionError)) return 'Something went wrong. Try again.';
  const { status, code } = error;
  if (status === 0) return "Can't reach the server. Check your connection and try again.";
  if (code === 'INVALID_PASSWORD') return 'The password is not correct.';
  if (code === 'RATE_LIMITED') return 'Too many tries. Wait a minute and try again.';
  if (code === 'LAST_ACCOUNT') return "This is the server's only account. To delete it, delete the server's data.";
  if (code === 'EMAIL_MISMATCH') return "That email doesn't match your account.";
  if (code === REAUTH_REQUIRED) return 'For your safety, sign in with Google again';
  if (code === TRANSFER_FIRST) return 'Transfer ownership of these workspaces first:';
  if (status === 429) return 'Too many tries. Wait a minute and try again.';
  if (status >= 500) return 'The server had a problem. Try again in a moment.';
  return error.message;
}

export const ACCOUNT_TEXT = {
  title: 'Account',
  notSetUp: 'Server not set up yet',
  notSetUpBody: 'Create the first admin account on this server to sign in and sync.',
  createAdmin: 'Create admin account',
  disconnect: 'Disconnect',
  notSignedIn: 'Not signed in',
  notSignedInBody: 'Your notes are saved on this device only.',
  signIn: 'Sign in',
  name: 'Name',
  email: 'Email',
  password: 'Password',
  passwordBody: 'Changing it signs out your other devices.',
  changePassword: 'Change password',
  googleOnlyMail: 'You sign in with Google. Set a password to also sign in with your email.',
  setPassword: 'Set a password',
  googleOnlyNoMail: 'You sign in with Google. Ask your server admin for a reset link to set a password.',
  resetSent: 'Check your inbox for the reset link',
  google: 'Google',
  connectedAs: (email: string | null) => (email ? `Connected as ${email}` : 'Connected'),
  connectBrowser: 'You can connect a Google account with a different email.',
  connectHost: 'Connect Google in the web app, under Settings > Account.',
  googleDisconnected: 'Google disconnected',
  googleDisconnectFailed: "Couldn't disconnect Google. Try again.",
  connectGoogle: 'Connect Google',
  openWebApp: 'Open web app',
  openFailed: "Couldn't open the browser. Open the web app yourself and connect Google there.",
  signOut: 'Sign out',
  signOutBody: 'Sign out of this device. You choose what happens to your notes here.',
  signOutEverywhere: 'Sign out everywhere',
  deleteAccount: 'Delete account',
  deleteBody: 'Deletes your account, your sign-ins and your API tokens. This cannot be undone.',
};

export const GOOGLE_PASSWORD_TEXT = {
  title: 'Enter your password to connect Google',
  body: 'It has been a while since you signed in. This confirms it is you.',
  password: 'Password',
  cancel: 'Cancel',
  submit: 'Continue',
  busy: 'Signing in…',
};

export const CHANGE_PASSWORD_TEXT = {
  title: 'Change password',
  body: 'Your other devices will be signed out.',
  current: 'Current password',
  next: 'New password',
  hint: 'At least 10 characters.',
  cancel: 'Cancel',
  submit: 'Change password',
  busy: 'Saving…',
  done: 'Password changed',
};

export const DELETE_TEXT = {
  title: 'Delete account?',
  body: 'This deletes your account for good. It cannot be undone.',
  list: [
    'Your account and your sign-ins on every device.',
    'Your API tokens.',
    'The workspaces where you are the only member, with their pages and files.',
    "You leave other people's workspaces. Their pages stay with them.",
  ],
  password: 'Password',
  confirmEmail: 'Type your email to confirm',
  reauth: 'Sign in with Google again',
  cancel: 'Cancel',
  submit: 'Delete account',
  busy: 'Deleting…',
};
