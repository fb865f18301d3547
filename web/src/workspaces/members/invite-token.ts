// The invite token waits in this tab's session storage while a sign-in leaves the page, so that the address
// handed to the sign-in carries no token. It goes once the invite was used.
const KEY = 'norvane:invite-token';

export function keepInviteToken(token: string): void {
  try {
    sessionStorage.setItem(KEY, token);
  } catch {
    // Without session storage a Google sign-in comes back to an invite it cannot find.
  }
}

export function keptInviteToken(): string | null {
  try {
    return sessionStorage.getItem(KEY);
  } catch {
    return null;
  }
}

export function forgetInviteToken(): void {
  try {
    sessionStorage.removeItem(KEY);
  } catch {
    // Nothing kept.
  }
}
