// The button that sends a verification e-mail again. After a success it waits 60 s before it can send again, for
// the e-mail it sent to only: another address is usable at once. The waits outlive the button, so a screen that
// draws it anew (another failed sign-in) cannot send to the same address sooner.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Button, type ButtonSize, type ButtonVariant } from '../../ui/button';
import { sendVerificationEmail } from '../use-session';
import { authErrorText } from './auth-error-text';

export const RESEND_COOLDOWN_MS = 60_000;
export const RESEND_LABEL = 'Resend verification email';

export const cooldownText = (remainingMs: number) => `Sent. Resend in ${Math.ceil(remainingMs / 1000)}s`;

/** When each address may be sent to again. */
const cooldowns = new Map<string, number>();

export function ResendButton({
  email,
  label = RESEND_LABEL,
  keepLabelWhileSending = false,
  variant = 'outline',
  size = 'md',
  className = '',
}: {
  email: string;
  label?: string;
  keepLabelWhileSending?: boolean;
  variant?: ButtonVariant;
  size?: ButtonSize;
  className?: string;
}) {
  const [sending, setSending] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const remaining = Math.max(0, (cooldowns.get(email) ?? 0) - now);

  useEffect(() => {
    if (remaining <= 0) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [remaining > 0]); // eslint-disable-line react-hooks/exhaustive-deps

  async function send() {
    if (sending || remaining > 0) return;
    setSending(true);
    try {
      await sendVerificationEmail(email);
      toast.success('Verification email sent');
      const sentAt = Date.now();
      cooldowns.set(email, sentAt + RESEND_COOLDOWN_MS);
      setNow(sentAt);
    } catch (failure) {
      toast.error(authErrorText(failure));
    } finally {
      setSending(false);
    }
  }

  const text = sending && !keepLabelWhileSending ? 'Sending…' : remaining > 0 ? cooldownText(remaining) : label;
  return (
    <Button type="button" variant={variant} size={size} className={className} disabled={sending || remaining > 0} onClick={() => void send()}>
      {text}
    </Button>
  );
}
