// The button that sends a verification e-mail again. After a success it waits 60 s before it can send again, for
// the e-mail it sent to only: typing another address makes it usable at once.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Button, type ButtonSize, type ButtonVariant } from '../../ui/button';
import { sendVerificationEmail } from '../use-session';
import { authErrorText } from './auth-error-text';

export const RESEND_COOLDOWN_MS = 60_000;
export const RESEND_LABEL = 'Resend verification email';

export const cooldownText = (remainingMs: number) => `Sent. Resend in ${Math.ceil(remainingMs / 1000)}s`;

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
  const [cooldown, setCooldown] = useState<{ email: string; until: number } | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const remaining = cooldown && cooldown.email === email ? Math.max(0, cooldown.until - now) : 0;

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
      setNow(sentAt);
      setCooldown({ email, until: sentAt + RESEND_COOLDOWN_MS });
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
