// "/setup": name a workspace, choose whether it is saved on the connected server or on this device only, create
// it and open it at its welcome page; or bring one in from a backup or another notes application.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useRouter } from '@tanstack/react-router';
import { useStore } from './store-context';
import { persistence } from '../store/client/storage-persistence';
import { isNativeApp } from '../platform/load';
import { Button } from '../ui/button';
import { createWorkspaceWithContent, DEFAULT_WORKSPACE_NAME } from './create-workspace';
import { ServerSection } from '../session/screens/server-section';
import { SetupRestore } from './restore/setup-restore';
import { ImportDialog } from './import/import-dialog';
import { getServerUrl } from '../session/connection';
import { CLOUD_ORIGIN, serverLabel } from '../session/normalise';
import { useServerInfo, useSession } from '../session/use-session';
import { showDescribedNotice } from '../ui/notice';
import { createServerWorkspace } from './server-workspaces';

export const SETUP_TEXT = {
  welcome: 'Welcome to Norvane',
  another: 'New workspace',
  lead: 'Name your workspace and choose where to save it. You can change everything later.',
  nameLabel: 'Workspace name',
  whereTitle: 'This device only',
  whereHeading: 'Where to save',
  serverSelfHosted: 'Synced across your devices via your self-hosted server.',
  serverCloud: 'Synced across your devices with Norvane Cloud.',
  deviceText: 'Free and works offline. You can upload it to a server later.',
  unreachable: "Couldn't reach your server",
  unreachableText: 'The workspace was created on this device. Upload it from the workspace menu later.',
  whereNote: 'Saved on this device only, free and works offline. You can turn on sync later from Settings > Sync or the workspace menu.',
  create: 'Create workspace',
  creating: 'Creating…',
  cancel: 'Cancel',
};

export function SetupScreen() {
  const { ctx, workspaces } = useStore();
  const router = useRouter();
  const [name, setName] = useState(DEFAULT_WORKSPACE_NAME);
  const [hasLocal, setHasLocal] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const [importing, setImporting] = useState(false);
  const session = useSession().data ?? null;
  const info = useServerInfo().data ?? null;
  // The server is the choice until the person picks one themselves.
  const [picked, setPicked] = useState<'server' | 'device' | null>(null);
  const where = session ? (picked ?? 'server') : 'device';

  useEffect(() => {
    let live = true;
    workspaces.listWorkspaces().then(
      (list) => live && setHasLocal(list.length > 0),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [workspaces]);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      const onServer = where === 'server' && session ? { accountId: session.user.id, create: createServerWorkspace } : undefined;
      const created = await createWorkspaceWithContent({ store: ctx.store, registry: workspaces, name, server: onServer, askPersistence: () => persistence.askOnce(isNativeApp()) });
      if (onServer && !created.onServer) showDescribedNotice(SETUP_TEXT.unreachable, SETUP_TEXT.unreachableText);
      const base = '/w/' + encodeURIComponent(created.workspace.id);
      router.history.replace(created.welcomePageId ? base + '/p/' + encodeURIComponent(created.welcomePageId) : base);
    } catch (caught) {
      setError(caught instanceof Error ? caught.message : String(caught));
      running.current = false;
      setBusy(false);
    }
  }

  function cancel() {
    if (history.length > 1) router.history.back();
    else router.history.replace('/');
  }

  return (
    <main data-screen="setup" className="flex h-full flex-col items-center justify-center gap-6 overflow-y-auto p-6">
      <form onSubmit={submit} className="flex w-full max-w-md flex-col gap-5">
        <div>
          <h1 className="text-2xl font-semibold">{hasLocal ? SETUP_TEXT.another : SETUP_TEXT.welcome}</h1>
          <p className="mt-1 text-sm opacity-70">{SETUP_TEXT.lead}</p>
        </div>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          {SETUP_TEXT.nameLabel}
          <input
            autoFocus
            autoComplete="off"
            value={name}
            onChange={(event) => setName(event.target.value)}
            className="rounded-md border border-[var(--nv-border,#d4d4d8)] bg-transparent px-3 py-2 font-normal"
          />
        </label>
        {session ? (
          <fieldset className="flex flex-col gap-2 text-sm">
            <legend className="mb-1.5 font-medium">{SETUP_TEXT.whereHeading}</legend>
            <WhereCard
              checked={where === 'server'}
              onPick={() => setPicked('server')}
              title={serverLabel(info, getServerUrl())}
              text={isCloud(getServerUrl()) ? SETUP_TEXT.serverCloud : SETUP_TEXT.serverSelfHosted}
            />
            <WhereCard checked={where === 'device'} onPick={() => setPicked('device')} title={SETUP_TEXT.whereTitle} text={SETUP_TEXT.deviceText} />
          </fieldset>
        ) : (
          <div className="rounded-lg border border-[var(--nv-border,#d4d4d8)] p-3 text-sm">
            <p className="font-medium">{SETUP_TEXT.whereTitle}</p>
            <p className="mt-1 opacity-70">{SETUP_TEXT.whereNote}</p>
          </div>
        )}
        {error && (
          <p role="alert" className="text-sm text-red-600">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          {hasLocal && (
            <Button type="button" variant="ghost" onClick={cancel}>
              {SETUP_TEXT.cancel}
            </Button>
          )}
          <Button type="submit" disabled={busy}>
            {busy ? SETUP_TEXT.creating : SETUP_TEXT.create}
          </Button>
        </div>
        <SetupRestore />
        <Button type="button" variant="ghost" onClick={() => setImporting(true)}>
          Import from Obsidian, Notion, or Markdown…
        </Button>
      </form>
      {importing && (
        <ImportDialog
          onClose={() => setImporting(false)}
          onImported={(result) => router.history.replace('/w/' + encodeURIComponent(result.workspaceId))}
        />
      )}
      <ServerSection />
    </main>
  );
}

function isCloud(server: string | null): boolean {
  try {
    return server !== null && new URL(server).origin === new URL(CLOUD_ORIGIN).origin;
  } catch {
    return false;
  }
}

function WhereCard({ checked, onPick, title, text }: { checked: boolean; onPick(): void; title: string; text: string }) {
  return (
    <label className={`flex cursor-pointer gap-3 rounded-lg border p-3 ${checked ? 'border-blue-500 ring-1 ring-blue-500' : 'border-[var(--nv-border,#d4d4d8)]'}`}>
      <input type="radio" name="where" checked={checked} onChange={onPick} className="mt-1" />
      <span>
        <span className="block font-medium">{title}</span>
        <span className="mt-0.5 block opacity-70">{text}</span>
      </span>
    </label>
  );
}
