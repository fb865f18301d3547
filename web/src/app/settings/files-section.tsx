// The storage settings' "Files" section: this device's blobs with "Free now", and the workspace's files on the
// server with their use state and deletion by owners and admins. The list is loaded page by page on demand and
// never retried by itself.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createBlobApi } from '../../files/blob-http';
import { runBlobGc } from '../../files/blob-gc';
import {
  createServerFilesApi,
  deleteErrorText,
  DEVICE_NOTE,
  deviceLine,
  fileDate,
  freeNowText,
  SERVER_NOTE,
  serverSummary,
  fileUseText,
  type FileTotals,
  type ServerFile,
  type ServerFilesApi,
} from '../../files/server-files';
import { kindLabel } from '../../files/upload-texts';
import { useBlobUrl } from '../../files/use-blob-url';
import { useServerInfo, useSession } from '../../session/use-session';
import type { BlobStats } from '../../store/protocol';
import { formatByteSize } from '../../ui/byte-size';
import { Button } from '../../ui/button';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { ConfirmDialog } from '../shell/confirm-dialog';
import { CardSection } from '../shell/screen-layout';

export interface DevicePort {
  stats(): Promise<BlobStats>;
  freeNow(): Promise<unknown>;
}

export interface FilesSectionProps {
  workspaceId: string;
  /** The device line, for a lasting store. */
  device: DevicePort | null;
  /** The server part, for a syncing workspace with a session. */
  server: ServerFilesApi | null;
  canDelete: boolean;
}

function DeviceFiles({ device }: { device: DevicePort }) {
  const [stats, setStats] = useState<BlobStats | null>(null);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    device.stats().then((s) => live && setStats(s), () => undefined);
    return () => {
      live = false;
    };
  }, [device]);
  async function freeNow() {
    setBusy(true);
    setNote(null);
    try {
      const result = await device.freeNow();
      const after = await device.stats().catch(() => null);
      if (after) setStats(after);
      setNote(freeNowText(result, after));
    } catch {
      setNote(freeNowText(null, null));
    } finally {
      setBusy(false);
    }
  }
  if (!stats) return null;
  return (
    <div data-device-files className="flex flex-col gap-1">
      <div className="text-sm">{deviceLine(stats)}</div>
      <div className="text-xs opacity-70">{DEVICE_NOTE}</div>
      {stats.count > 0 && (
        <div>
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void freeNow()}>
            {busy ? 'Freeing…' : 'Free now'}
          </Button>
        </div>
      )}
      {note && (
        <div role="status" className="text-xs">
          {note}
        </div>
      )}
    </div>
  );
}

function Thumbnail({ file }: { file: ServerFile }) {
  const image = file.mime.startsWith('image/');
  const { url } = useBlobUrl(image ? file.hash : null);
  return (
    <div className="h-10 w-10 shrink-0 overflow-hidden rounded bg-black/5 dark:bg-white/10">{url && <img src={url} alt="" className="h-full w-full object-cover" />}</div>
  );
}

function FileRow({ file, canDelete, onDelete }: { file: ServerFile; canDelete: boolean; onDelete(file: ServerFile): void }) {
  const created = Date.parse(file.createdAt);
  const line = [kindLabel(file.mime), formatByteSize(file.size), ...(Number.isNaN(created) ? [] : [fileDate(created)])].join(' · ');
  return (
    <li data-server-file={file.hash} className="flex items-center gap-3 py-2">
      <Thumbnail file={file} />
      <div className="min-w-0 flex-1">
        <div className="text-sm">{line}</div>
        <div className="text-xs opacity-70">{fileUseText(file)}</div>
      </div>
      {canDelete && (
        <Button variant="outline" size="sm" onClick={() => onDelete(file)}>
          Delete now
        </Button>
      )}
    </li>
  );
}

type ListState = { phase: 'loading' } | { phase: 'failed' } | { phase: 'shown'; files: ServerFile[]; next: string | null; more: 'idle' | 'loading' | 'failed' };

function ServerFiles({ workspaceId, api, canDelete }: { workspaceId: string; api: ServerFilesApi; canDelete: boolean }) {
  const [list, setList] = useState<ListState>({ phase: 'loading' });
  const [totals, setTotals] = useState<FileTotals | null>(null);
  const [asking, setAsking] = useState<ServerFile | null>(null);
  const [note, setNote] = useState<{ text: string; error: boolean } | null>(null);
  const loadId = useRef(0);

  const load = useCallback(() => {
    const id = ++loadId.current;
    setList({ phase: 'loading' });
    api.listFiles(workspaceId).then(
      (page) => {
        if (id !== loadId.current) return;
        setTotals(page.totals);
        setList({ phase: 'shown', files: page.files, next: page.nextCursor, more: 'idle' });
      },
      () => id === loadId.current && setList({ phase: 'failed' }),
    );
  }, [api, workspaceId]);

  useEffect(() => {
    load();
    return () => {
      loadId.current++;
    };
  }, [load]);

  function loadMore() {
    if (list.phase !== 'shown' || !list.next) return;
    const id = loadId.current;
    setList({ ...list, more: 'loading' });
    api.listFiles(workspaceId, list.next).then(
      (page) => id === loadId.current && setList((now) => (now.phase === 'shown' ? { phase: 'shown', files: [...now.files, ...page.files], next: page.nextCursor, more: 'idle' } : now)),
      () => id === loadId.current && setList((now) => (now.phase === 'shown' ? { ...now, more: 'failed' } : now)),
    );
  }

  async function remove(file: ServerFile) {
    setNote(null);
    try {
      const size = await api.deleteFile(workspaceId, file.hash);
      setNote({ text: `Deleted, freed ${formatByteSize(size)}`, error: false });
    } catch (failure) {
      setNote({ text: deleteErrorText(failure), error: true });
    }
    load();
  }

  return (
    <div data-server-files className="flex flex-col gap-1">
      <div className="text-sm">{serverSummary(totals)}</div>
      <div className="text-xs opacity-70">{SERVER_NOTE}</div>
      {note && (
        <div role={note.error ? 'alert' : 'status'} className={note.error ? 'text-xs text-red-600' : 'text-xs'}>
          {note.text}
        </div>
      )}
      {list.phase === 'loading' && <div className="text-sm opacity-70">Loading files…</div>}
      {list.phase === 'failed' && (
        <div role="alert" className="flex flex-col items-start gap-1">
          <div className="text-sm">Files could not be loaded</div>
          <div className="text-xs opacity-70">Check your connection and try again.</div>
          <Button variant="outline" size="sm" onClick={load}>
            Retry
          </Button>
        </div>
      )}
      {list.phase === 'shown' && list.files.length === 0 && <div className="text-sm opacity-70">No files on the server yet.</div>}
      {list.phase === 'shown' && list.files.length > 0 && (
        <ul className="divide-y divide-black/5 dark:divide-white/10">
          {list.files.map((file) => (
            <FileRow key={file.hash} file={file} canDelete={canDelete} onDelete={setAsking} />
          ))}
        </ul>
      )}
      {list.phase === 'shown' && list.next && (
        <div>
          <Button variant="ghost" size="sm" disabled={list.more === 'loading'} onClick={loadMore}>
            Load more
          </Button>
        </div>
      )}
      <ConfirmDialog
        open={asking !== null}
        onOpenChange={(open) => !open && setAsking(null)}
        title="Delete this file now?"
        description="It's removed from the server for everyone. This can't be undone. Devices that still have it keep their copy."
        confirmLabel="Delete now"
        busyLabel="Deleting…"
        onConfirm={() => (asking ? remove(asking) : undefined)}
      />
    </div>
  );
}

export function FilesSection({ workspaceId, device, server, canDelete }: FilesSectionProps) {
  if (!device && !server) return null;
  return (
    <CardSection>
      <section data-section="files" aria-label="Files" className="flex flex-col gap-3">
        <h2 className="text-base font-semibold">Files</h2>
        {device && <DeviceFiles device={device} />}
        {server && <ServerFiles workspaceId={workspaceId} api={server} canDelete={canDelete} />}
      </section>
    </CardSection>
  );
}

/** The section for the open workspace: the device part for a lasting store, the server part while it syncs. */
export function WorkspaceFilesSection() {
  const { workspaceId, info } = useWorkspace();
  const access = useWorkspaceAccess();
  const serverInfo = useServerInfo();
  const session = useSession();
  const { ctx, workspaces } = useStore();
  const syncs = Boolean(serverInfo.data?.hasUsers) && Boolean(session.data?.user) && info.server === true && access.syncEnabled;
  const server = useMemo(() => (syncs ? createServerFilesApi() : null), [syncs]);
  const device = useMemo<DevicePort | null>(() => {
    if (ctx.mode !== 'persistent') return null;
    const blobs = createBlobApi();
    return {
      stats: () => ctx.store.blobStats() as Promise<BlobStats>,
      freeNow: () =>
        runBlobGc({ store: ctx.store, workspaces: () => workspaces.listWorkspaces(), blobExists: (id, hash) => blobs.blobExists(id, hash) }, { freeNow: true }),
    };
  }, [ctx, workspaces]);
  return <FilesSection workspaceId={workspaceId} device={device} server={server} canDelete={access.canManage} />;
}
