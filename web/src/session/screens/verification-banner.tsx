// The notice above every workspace screen while the signed-in user's e-mail is unverified on a server that mails.
import { useServerInfo, useSession } from '../use-session';
import { ResendButton } from './resend-button';

export function VerificationBanner() {
  const info = useServerInfo();
  const session = useSession();
  const user = session.data?.user;
  if (info.data?.email !== true || !user || user.emailVerified !== false) return null;
  return (
    <div role="status" data-banner="verify-email" className="flex items-center gap-3 bg-blue-50 px-4 py-2 text-sm text-blue-950">
      <span className="flex-1">
        Check your inbox to verify <strong>{user.email}</strong>
      </span>
      <ResendButton email={user.email} label="Resend" keepLabelWhileSending size="sm" variant="outline" />
    </div>
  );
}
