// The server's description of itself after normalisation (normalise.ts), and the signed-in user.

export interface ServerInfo {
  [member: string]: unknown;
  name: string;
  version: string;
  hasUsers: boolean;
  signup: 'open' | 'closed';
  email: boolean;
  url?: string;
  /** Present when the answer carried a `limits` object; `maxFileBytes` only when it is a usable size. */
  limits?: { maxFileBytes?: number };
  features?: {
    linkPreviews: boolean;
    rowNumbers?: true;
    e2ee?: true;
    aiChatSync?: true;
    ai?: { enabled: boolean; model?: string };
  };
  auth?: { google: boolean };
}

export interface SessionUser {
  id: string;
  email: string;
  name: string;
  emailVerified: boolean;
}

export interface AuthSession {
  session: { expiresAt?: string; [member: string]: unknown };
  user: SessionUser;
}
