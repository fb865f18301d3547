// "Invite people to {workspace}": addresses and a role, then the links made — shown once, never stored.
import { useId, useState, type FormEvent } from 'react';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { OFFERED_ROLES, type InviteResult, type OfferedRole } from './member-calls';
import { inviteErrorText, parseEmails } from './members-logic';
import { memberErrorText } from '../member-errors';
import { ROLE_DESCRIPTIONS, roleLabel } from './role-labels';

export const MAX_INVITES = 20;

export const INVITE_DIALOG_TEXT = {
  title: (workspace: string) => `Invite people to ${workspace}`,
  emailNote: 'Each person gets an email with a link. You also get the links to copy.',
  linkNote: 'This server does not send email. You get a link for each person to send them yourself.',
  addresses: 'Email addresses',
  placeholder: 'ann@example.com, bob@example.com',
  addressesNote: 'Separate them with commas or new lines. Up to 20 at a time.',
  role: 'Role',
  send: 'Send invites',
  createLinks: 'Create links',
  working: 'Working…',
  invalid: (pieces: string[]) => `These don't look like email addresses: ${pieces.join(', ')}`,
  none: 'Enter at least one email address.',
  tooMany: 'Invite at most 20 people at a time.',
  madeTitle: 'Copy these links now',
  madeText: "You won't see them again. Each link only works for the address it was made for, for 7 days.",
  noneTitle: 'No invites were created',
  noneText: 'Nothing was created for these addresses.',
  emailed: 'Emailed',
  linkOnly: 'Link only',
  copy: (address: string) => `Copy link for ${address}`,
  done: 'Done',
};

/** The refusal of a typed list before anything is sent, or null when it may be sent. */
export function inviteInputError(text: string): string | null {
  const { emails, invalid } = parseEmails(text);
  if (invalid.length > 0) return INVITE_DIALOG_TEXT.invalid(invalid);
  if (emails.length === 0) return INVITE_DIALOG_TEXT.none;
  if (emails.length > MAX_INVITES) return INVITE_DIALOG_TEXT.tooMany;
  return null;
}

export interface InviteDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  workspaceName: string;
  sendsEmail: boolean;
  send(emails: string[], role: OfferedRole): Promise<InviteResult[]>;
}

export function InviteDialog({ open, onOpenChange, workspaceName, sendsEmail, send }: InviteDialogProps) {
  const [text, setText] = useState('');
  const [role, setRole] = useState<OfferedRole>('member');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [results, setResults] = useState<InviteResult[] | null>(null);
  const ids = { addresses: useId(), role: useId() };

  const close = (next: boolean) => {
    if (busy) return;
    onOpenChange(next);
    if (!next) {
      setText('');
      setRole('member');
      setError(null);
      setResults(null);
    }
  };

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (busy) return;
    const refused = inviteInputError(text);
    if (refused) return setError(refused);
    setBusy(true);
    setError(null);
    try {
      setResults(await send(parseEmails(text).emails, role));
    } catch (failure) {
      setError(memberErrorText(failure));
    } finally {
      setBusy(false);
    }
  }

  if (results) {
    const made = results.some((r) => 'link' in r);
    return (
      <Dialog open={open} onOpenChange={close}>
        <DialogContent size="md" title={made ? INVITE_DIALOG_TEXT.madeTitle : INVITE_DIALOG_TEXT.noneTitle} description={made ? INVITE_DIALOG_TEXT.madeText : INVITE_DIALOG_TEXT.noneText}>
          <ul className="mt-4 flex flex-col gap-3">
            {results.map((result) => (
              <li key={result.email} className="flex flex-col gap-1 text-sm">
                <span className="font-medium">{result.email}</span>
                {'link' in result ? (
                  <>
                    <span className="text-xs opacity-70">{sendsEmail && result.emailed ? INVITE_DIALOG_TEXT.emailed : INVITE_DIALOG_TEXT.linkOnly}</span>
                    <CopyLink link={result.link} label={INVITE_DIALOG_TEXT.copy(result.email)} />
                  </>
                ) : (
                  <span className="text-xs text-red-600">{inviteErrorText(result.error.code)}</span>
                )}
              </li>
            ))}
          </ul>
          <div className="mt-5 flex justify-end">
            <Button onClick={() => close(false)}>{INVITE_DIALOG_TEXT.done}</Button>
          </div>
        </DialogContent>
      </Dialog>
    );
  }

  return (
    <Dialog open={open} onOpenChange={close}>
      <DialogContent size="md" title={INVITE_DIALOG_TEXT.title(workspaceName)} description={sendsEmail ? INVITE_DIALOG_TEXT.emailNote : INVITE_DIALOG_TEXT.linkNote}>
        <form onSubmit={submit} className="mt-4 flex flex-col gap-4">
          <div className="flex flex-col gap-1.5">
            <label htmlFor={ids.addresses} className="text-sm font-medium">
              {INVITE_DIALOG_TEXT.addresses}
            </label>
            <textarea
              id={ids.addresses}
              rows={3}
              className="rounded-md border border-black/15 bg-transparent px-3 py-2 text-sm dark:border-white/20"
              placeholder={INVITE_DIALOG_TEXT.placeholder}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
            <p className="text-xs opacity-60">{INVITE_DIALOG_TEXT.addressesNote}</p>
          </div>
          <div className="flex flex-col gap-1.5">
            <label htmlFor={ids.role} className="text-sm font-medium">
              {INVITE_DIALOG_TEXT.role}
            </label>
            <select id={ids.role} className="rounded-md border border-black/15 bg-transparent px-2 py-1.5 text-sm dark:border-white/20" value={role} onChange={(e) => setRole(e.target.value as OfferedRole)}>
              {OFFERED_ROLES.map((r) => (
                <option key={r} value={r}>
                  {roleLabel(r)}
                </option>
              ))}
            </select>
            <p className="text-xs opacity-60">{ROLE_DESCRIPTIONS[role]}</p>
          </div>
          {error && (
            <p role="alert" className="text-sm text-red-600">
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button variant="ghost" disabled={busy} onClick={() => close(false)}>
              Cancel
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? INVITE_DIALOG_TEXT.working : sendsEmail ? INVITE_DIALOG_TEXT.send : INVITE_DIALOG_TEXT.createLinks}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

/** A link shown once with its copy button. */
export function CopyLink({ link, label }: { link: string; label: string }) {
  return (
    <div className="flex items-center gap-2">
      <input readOnly value={link} aria-label={label.replace(/^Copy /, '')} className="min-w-0 flex-1 rounded border border-black/10 bg-transparent px-2 py-1 text-xs dark:border-white/15" onFocus={(e) => e.target.select()} />
      <Button size="sm" variant="outline" aria-label={label} onClick={() => void navigator.clipboard?.writeText(link).catch(() => undefined)}>
        Copy
      </Button>
    </div>
  );
}
