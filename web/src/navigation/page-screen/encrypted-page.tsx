// The content of an encrypted page: the editor once the workspace's encrypted pages open on this device, else the
// locked view; above an open one, the hint that some pages inside are still plain.
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { DocManager } from '../../documents/doc-manager';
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

/**
 * The page's document, opened afresh each time its content opens: a lock drops the plain copy unwritten, and the
 * unlock rebuilds it from the sealed entries as a new document (a decryption, likewise, shows the current one).
 */
export function useOpenDoc(manager: DocManager, pageId: string, open: boolean): Y.Doc | null {
  const [doc, setDoc] = useState<Y.Doc | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    let release: (() => void) | null = null;
    manager.openPage(pageId).then(
      (handle) => {
        if (!live) return handle.release();
        release = () => handle.release();
        setDoc(handle.doc);
      },
      () => undefined,
    );
    return () => {
      live = false;
      setDoc(null);
      release?.();
    };
  }, [manager, pageId, open]);
  return open ? doc : null;
}

export function EncryptedPage({ manager, pageId, index, onNavigate, editor }: { manager: DocManager; pageId: string; index: Y.Doc; onNavigate(path: string): void; editor(doc: Y.Doc): ReactNode }) {
  const workspaceId = manager.workspaceId;
  const account = useE2eeAccount();
  const info = useServerInfo();
  const accountId = useSession().data?.user.id ?? null;
  const lock = usePageLock(true, account, accountId, workspaceId);
  const doc = useOpenDoc(manager, pageId, lock === 'open');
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
      {doc ? editor(doc) : <div aria-busy="true" className="h-24" />}
    </>
  );
}
