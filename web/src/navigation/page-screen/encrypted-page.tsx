// The content of an encrypted page: the editor once the workspace's encrypted pages open on this device, else the
// locked view; above an open one, the hint that some pages inside are still plain.
import { useState, useSyncExternalStore, type ReactNode } from 'react';
import type * as Y from 'yjs';
import { Button } from '../../ui/button';
import { showNotice } from '../../ui/notice';
import { nodesMap } from '../../model/node-record';
import { getNode } from '../../documents/tree-queries';
import { useServerInfo, useSession } from '../../session/use-session';
import { useE2eeAccount } from '../../sync/keys/use-e2ee-account';
import { collectTargets } from '../../sync/sealed/targets';
import { CryptDialog } from '../encryption/crypt-dialog';
import { PLAIN_INSIDE } from '../encryption/crypt-texts';
import { useCryptRun } from '../encryption/use-crypt';
import { encryptionSettingsPath, LOCK_TEXTS, LockedView, usePageLock } from './page-lock';

function usePlainInside(index: Y.Doc, pageId: string): number {
  const subscribe = (listener: () => void) => {
    const nodes = nodesMap(index);
    nodes.observeDeep(listener);
    return () => nodes.unobserveDeep(listener);
  };
  const count = () => collectTargets(index, pageId, { encrypted: false, withChildren: true }).ids.filter((id) => id !== pageId).length;
  return useSyncExternalStore(subscribe, count, count);
}

function readDismissed(pageId: string): boolean {
  try {
    return globalThis.localStorage?.getItem(PLAIN_INSIDE.storageKey(pageId)) === '1';
  } catch {
    return false;
  }
}

function EncryptDialogFor({ index, pageId, onClose }: { index: Y.Doc; pageId: string; onClose(): void }) {
  const run = useCryptRun();
  const node = getNode(index, pageId);
  if (!node || node.kind === 'folder') return null;
  return <CryptDialog mode="encrypt" node={{ id: pageId, kind: node.kind, title: node.title, encrypted: node.encrypted === true }} index={index} run={run} onDone={showNotice} onClose={onClose} />;
}

export function PlainInsideHint({ index, pageId }: { index: Y.Doc; pageId: string }) {
  const plain = usePlainInside(index, pageId);
  const [dismissed, setDismissed] = useState(() => readDismissed(pageId));
  const [dialog, setDialog] = useState(false);
  if (plain === 0 || dismissed) return null;
  const dismiss = () => {
    try {
      globalThis.localStorage?.setItem(PLAIN_INSIDE.storageKey(pageId), '1');
    } catch {
      // storage refused: the hint goes for this visit only
    }
    setDismissed(true);
  };
  return (
    <div data-plain-inside-hint="" className="mb-3 flex items-center gap-2 rounded bg-amber-50 px-3 py-2 text-sm dark:bg-amber-950">
      <span className="flex-1">{PLAIN_INSIDE.text}</span>
      <Button size="sm" onClick={() => setDialog(true)}>
        {PLAIN_INSIDE.encrypt}
      </Button>
      <Button size="sm" variant="ghost" onClick={dismiss}>
        {PLAIN_INSIDE.dismiss}
      </Button>
      {dialog && <EncryptDialogFor index={index} pageId={pageId} onClose={() => setDialog(false)} />}
    </div>
  );
}

export function EncryptedPage({ workspaceId, pageId, index, onNavigate, children }: { workspaceId: string; pageId: string; index: Y.Doc; onNavigate(path: string): void; children: ReactNode }) {
  const account = useE2eeAccount();
  const info = useServerInfo();
  const accountId = useSession().data?.user.id ?? null;
  const lock = usePageLock(true, account, accountId, workspaceId);
  // Without encryption offered here (or nobody signed in), the content can only be opened elsewhere.
  if (info.status !== 'pending' && !account.enabled) {
    return <p data-locked-view="unsupported">{LOCK_TEXTS.unsupported}</p>;
  }
  if (lock !== 'open') return <LockedView lock={lock} onUnlock={account.unlock} onSetUp={() => onNavigate(encryptionSettingsPath(workspaceId))} />;
  return (
    <>
      <p data-encrypted-badge="" title={LOCK_TEXTS.header} className="mb-2 text-xs opacity-70">
        {LOCK_TEXTS.header}
      </p>
      <PlainInsideHint index={index} pageId={pageId} />
      {children}
    </>
  );
}
