// The members page's part of the workspace's keys: who waits for access to encrypted pages (with the fingerprint
// this device computed, to check with them before approving), who holds the keys, and whether a person leaving or
// being removed is the last one who does.
import { useState } from 'react';
import { Button } from '../../ui/button';
import { showErrorNotice, showNotice } from '../../ui/notice';
import {
  APPROVE, APPROVE_FAILED, approvalFingerprintText, approvedText, approverFingerprintText, HAS_THE_KEYS, keyFingerprintTitle,
  onlyKeyholderWarning, WAITING_HEADING, waitingText,
} from '../../sync/keys/trust-texts';
import type { ListedKey, WaitingMember } from '../../sync/keys/workspace-e2ee-calls';
import type { MemberToApprove } from '../../sync/keys/workspace-keys';

/** What the members page needs of `useWorkspaceKeys`, with the workspace's count of encrypted pages. */
export interface MemberKeys {
  available: boolean;
  waiting: WaitingMember[];
  canApprove: boolean;
  keyholders: readonly string[];
  keyholderKeys: ListedKey[];
  encryptedPages: number;
  approve(members: readonly MemberToApprove[]): Promise<number>;
}

export function WaitingForAccess({ waiting, canApprove, approve }: Pick<MemberKeys, 'waiting' | 'canApprove' | 'approve'>) {
  const [approving, setApproving] = useState<string | null>(null);
  if (waiting.length === 0) return null;
  async function approveOne(member: WaitingMember) {
    setApproving(member.id);
    try {
      // Nothing granted means the member still cannot open anything: not a success to report.
      if ((await approve([member])) === 0) throw new Error(APPROVE_FAILED);
      showNotice(approvedText(member.name));
    } catch {
      showErrorNotice(APPROVE_FAILED);
    } finally {
      setApproving(null);
    }
  }
  return (
    <div data-waiting-list="" className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">{WAITING_HEADING}</h3>
      <ul className="flex flex-col gap-2">
        {waiting.map((member) => (
          <li key={member.id} data-waiting={member.id} className="flex items-center gap-3 text-sm">
            <div className="min-w-0 flex-1">
              <p>{waitingText(member.name)}</p>
              {member.fingerprint && <p className="text-xs opacity-70">{canApprove ? approvalFingerprintText(member.fingerprint) : approverFingerprintText(member.fingerprint)}</p>}
            </div>
            {canApprove && (
              <Button variant="outline" size="sm" disabled={approving !== null} onClick={() => void approveOne(member)}>
                {APPROVE}
              </Button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function KeyholderBadge({ userId, keys }: { userId: string; keys: Pick<MemberKeys, 'keyholders' | 'keyholderKeys'> }) {
  if (!keys.keyholders.includes(userId)) return null;
  const listed = keys.keyholderKeys.find((key) => key.id === userId);
  return (
    <span data-keyholder="" title={listed?.fingerprint ? keyFingerprintTitle(listed.fingerprint) : undefined} className="rounded-full bg-green-600/15 px-2 py-0.5 text-xs text-green-800 dark:text-green-300">
      {HAS_THE_KEYS}
    </span>
  );
}

/** The warning before `userId` leaves or is removed, when they are the only keyholder of encrypted pages. */
export function lastKeyholderWarning(keys: MemberKeys | undefined, userId: string): string | null {
  if (!keys?.available || keys.encryptedPages === 0) return null;
  return keys.keyholders.length === 1 && keys.keyholders[0] === userId ? onlyKeyholderWarning(keys.encryptedPages) : null;
}
