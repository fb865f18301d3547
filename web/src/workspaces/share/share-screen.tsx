// "/share" ("Save to Inbox"): a shared title, text, link and images become a new page in a workspace's inbox.
import { useEffect, useMemo, useState, useSyncExternalStore, type FormEvent } from 'react';
import { Link, useRouter, useSearch } from '@tanstack/react-router';
import { getNativePlatform, isNativeApp } from '../../platform/load';
import { persistence } from '../../store/client/storage-persistence';
import { LAST_WORKSPACE_KEY } from '../../model/names/meta-keys';
import type { LocalWorkspace } from '../../documents/workspace-registry';
import { Button } from '../../ui/button';
import { showActionNotice, showErrorNotice } from '../../ui/notice';
import { useMaxFileBytes } from '../../files/use-file-limits';
import { ImageRejectedError, prepareImage } from '../../files/prepare-image';
import { useStoreFile } from '../../files/use-store-file';
import { useStore } from '../store-context';
import { createWorkspaceWithContent, DEFAULT_WORKSPACE_NAME } from '../create-workspace';
import { useWorkspace, useWorkspaceAccess, WorkspaceProvider } from '../workspace-provider';
import { parseShare } from './parse-share';
import { saveShare } from './save-share';
import { shareContent } from './share-content';
import { REJECTED_IMAGE_TEXT, shareStore, shareToShow, type Share } from './share-store';
import { within } from './within';
import { createLinkPreview, linkPreviewsSwitchedOn } from '../link-preview';
import type { LinkPreview } from '../../editor/core/editor-context';
import { useServerInfo } from '../../session/use-session';

/** How long Save waits for the link's preview. */
export const PREVIEW_WAIT_MS = 3000;

export const SHARE_TEXT = {
  title: 'Save to Inbox',
  nothing: 'Nothing to save.',
  nothingTitle: 'Nothing to save',
  open: 'Open Norvane',
  close: 'Close',
  images: (n: number) => (n === 1 ? '1 image' : `${n} images`),
  titleLabel: 'Title',
  untitled: 'Untitled',
  note: 'Note (optional)',
  workspace: 'Workspace',
  noWorkspace: "You can't add pages to any workspace here. Create one on this device to keep this.",
  createLocal: 'Create a local workspace',
  createFailed: 'Could not create a workspace. Try again.',
  readOnly: "This workspace can't be changed from here right now. Pick another one.",
  save: 'Save',
  saving: 'Saving…',
  cancel: 'Cancel',
  saved: 'Saved to Inbox',
  openPage: 'Open',
  saveFailed: 'Could not save this. Try again.',
  imageFailed: 'Could not save that image. Try again.',
};

/** Workspaces a share may go to: not removed, not held as viewer; the last opened one first choice. */
export function offeredWorkspaces(list: readonly LocalWorkspace[], last: string | null): { offered: LocalWorkspace[]; preselected: string | null } {
  const offered = list.filter((w) => !w.removed && w.role !== 'viewer');
  const preselected = offered.some((w) => w.id === last) ? last : (offered[0]?.id ?? null);
  return { offered, preselected };
}

export function ShareScreen() {
  const search = useSearch({ strict: false }) as { title?: string; text?: string; url?: string };
  const fromStore = useSyncExternalStore(shareStore.subscribe, shareStore.get, shareStore.get);
  const { share, stored } = shareToShow(search, fromStore);
  const router = useRouter();
  const leave = () => {
    shareStore.set(null);
    router.history.replace('/');
    if (stored) getNativePlatform()?.minimize?.();
  };
  const hasContent = share && (share.title || share.text || share.url || (share.files?.length ?? 0) > 0);
  if (!hasContent) {
    return (
      <main data-screen="share" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
        {share?.rejectedImage ? (
          <>
            <h1 className="text-xl font-semibold">{SHARE_TEXT.nothingTitle}</h1>
            <p className="text-sm opacity-70">{REJECTED_IMAGE_TEXT[share.rejectedImage]}</p>
            <Button onClick={leave}>{SHARE_TEXT.close}</Button>
          </>
        ) : (
          <>
            <h1 className="text-xl font-semibold">{SHARE_TEXT.nothing}</h1>
            <Link to="/" className="text-sm underline">
              {SHARE_TEXT.open}
            </Link>
          </>
        )}
      </main>
    );
  }
  return <ShareSheet share={share} leave={leave} />;
}

function ShareSheet({ share, leave }: { share: Share; leave: () => void }) {
  const { ctx, workspaces } = useStore();
  const parsed = useMemo(() => parseShare(share), [share]);
  const [title, setTitle] = useState(parsed.title);
  const [note, setNote] = useState('');
  const [choice, setChoice] = useState<{ offered: LocalWorkspace[]; selected: string | null } | null>(null);
  const [createError, setCreateError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    let live = true;
    void Promise.all([workspaces.listWorkspaces(), ctx.store.getMeta<string>(LAST_WORKSPACE_KEY).catch(() => null)]).then(
      ([list, last]) => {
        if (!live) return;
        const { offered, preselected } = offeredWorkspaces(list, last ?? null);
        setChoice({ offered, selected: preselected });
      },
      () => live && setChoice({ offered: [], selected: null }),
    );
    return () => {
      live = false;
    };
  }, [ctx, workspaces]);

  async function createLocal() {
    setCreating(true);
    setCreateError(null);
    try {
      const created = await createWorkspaceWithContent({ store: ctx.store, registry: workspaces, name: DEFAULT_WORKSPACE_NAME, template: 'para', askPersistence: () => persistence.askOnce(isNativeApp()) });
      const list = await workspaces.listWorkspaces();
      setChoice({ offered: offeredWorkspaces(list, created.workspace.id).offered, selected: created.workspace.id });
    } catch {
      setCreateError(SHARE_TEXT.createFailed);
    } finally {
      setCreating(false);
    }
  }

  const images = share.files?.filter((f) => f.mimeType.startsWith('image/')) ?? [];
  const header = (
    <>
      <h1 className="text-lg font-semibold">{SHARE_TEXT.title}</h1>
      {parsed.link && <p className="truncate text-sm opacity-70">{parsed.link}</p>}
      {images.length > 0 && <p className="text-sm">{SHARE_TEXT.images(images.length)}</p>}
      {share.rejectedImage && <p className="text-sm text-red-600">{REJECTED_IMAGE_TEXT[share.rejectedImage]}</p>}
    </>
  );

  if (!choice) return <main data-screen="share" aria-busy="true" className="h-full" />;
  if (!choice.selected) {
    return (
      <main data-screen="share" className="mx-auto flex h-full max-w-md flex-col justify-center gap-4 p-6">
        {header}
        <p className="text-sm">{SHARE_TEXT.noWorkspace}</p>
        {createError && (
          <p role="alert" className="text-sm text-red-600">
            {createError}
          </p>
        )}
        <div className="flex gap-2">
          <Button disabled={creating} onClick={() => void createLocal()}>
            {SHARE_TEXT.createLocal}
          </Button>
          <Button variant="ghost" onClick={leave}>
            {SHARE_TEXT.cancel}
          </Button>
        </div>
      </main>
    );
  }
  return (
    <main data-screen="share" className="mx-auto flex h-full max-w-md flex-col justify-center gap-4 p-6">
      {header}
      <div>
        <WorkspaceProvider key={choice.selected} workspaceId={choice.selected}>
          <ShareForm
            share={share}
            parsed={parsed}
            title={title}
            setTitle={setTitle}
            note={note}
            setNote={setNote}
            offered={choice.offered}
            selected={choice.selected}
            select={(id) => setChoice({ ...choice, selected: id })}
            leave={leave}
          />
        </WorkspaceProvider>
      </div>
    </main>
  );
}

interface ShareFormProps {
  share: Share;
  parsed: ReturnType<typeof parseShare>;
  title: string;
  setTitle(title: string): void;
  note: string;
  setNote(note: string): void;
  offered: LocalWorkspace[];
  selected: string;
  select(id: string): void;
  leave(): void;
}

function ShareForm({ share, parsed, title, setTitle, note, setNote, offered, selected, select, leave }: ShareFormProps) {
  const workspace = useWorkspace();
  const access = useWorkspaceAccess();
  const storeFile = useStoreFile();
  const maxBytes = useMaxFileBytes();
  const router = useRouter();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const offers = useServerInfo().data?.features?.linkPreviews === true;

  // The link's preview is asked for as soon as the workspace is open, when previews are available there.
  const preview = useMemo<Promise<LinkPreview | null> | null>(() => {
    if (!parsed.link || !storeFile) return null;
    const previews = createLinkPreview({
      workspaceId: workspace.workspaceId,
      conditions: () => ({ synced: access.syncEnabled, serverOffers: offers, switchedOn: linkPreviewsSwitchedOn(workspace.workspaceId), role: workspace.info.role, sealed: false }),
      storePicture: async (picture, maxSide) => (await storeFile(await prepareImage(picture, { maxBytes, maxSide }))).src,
    });
    if (!previews.available()) return null;
    return previews.fetch(parsed.link, new AbortController().signal).catch(() => null);
  }, [parsed.link, storeFile, workspace.workspaceId, workspace.info.role, access.syncEnabled, offers, maxBytes]);

  async function save(event: FormEvent) {
    event.preventDefault();
    if (busy || access.readOnly) return;
    setBusy(true);
    setError(null);
    const stored: { hash: string; name: string }[] = [];
    for (const file of share.files ?? []) {
      if (!file.mimeType.startsWith('image/')) continue;
      try {
        if (!storeFile) throw new Error(SHARE_TEXT.imageFailed);
        const prepared = await prepareImage(file.data, { maxBytes });
        const ref = await storeFile(prepared);
        stored.push({ hash: ref.hash, name: file.name });
      } catch (failure) {
        // The page is saved without this image; the notice outlives the sheet.
        showErrorNotice(failure instanceof ImageRejectedError ? failure.message : SHARE_TEXT.imageFailed);
      }
    }
    try {
      const found = preview ? await within(preview, PREVIEW_WAIT_MS) : null;
      const content = shareContent({ note, link: parsed.link, title, text: parsed.text, preview: found, images: stored });
      const pageId = await saveShare({ docs: workspace.docs, indexDoc: workspace.indexDoc, userId: workspace.userId, title, content, link: parsed.link });
      const address = `/w/${encodeURIComponent(workspace.workspaceId)}/p/${encodeURIComponent(pageId)}`;
      showActionNotice(SHARE_TEXT.saved, { label: SHARE_TEXT.openPage, onClick: () => router.history.push(address) });
      leave();
    } catch {
      setError(SHARE_TEXT.saveFailed);
      setBusy(false);
    }
  }

  return (
    <form onSubmit={save} className="flex flex-col gap-4">
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {SHARE_TEXT.titleLabel}
        <input value={title} placeholder={SHARE_TEXT.untitled} onChange={(e) => setTitle(e.target.value)} className="rounded-md border border-black/15 bg-transparent px-3 py-2 font-normal dark:border-white/20" />
      </label>
      <label className="flex flex-col gap-1.5 text-sm font-medium">
        {SHARE_TEXT.note}
        <textarea rows={4} value={note} onChange={(e) => setNote(e.target.value)} className="rounded-md border border-black/15 bg-transparent px-3 py-2 font-normal dark:border-white/20" />
      </label>
      {offered.length > 1 && (
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          {SHARE_TEXT.workspace}
          <select value={selected} onChange={(e) => select(e.target.value)} className="rounded-md border border-black/15 bg-transparent px-2 py-1.5 font-normal dark:border-white/20">
            {offered.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {access.readOnly && <p className="text-sm">{SHARE_TEXT.readOnly}</p>}
      {error && (
        <p role="alert" className="text-sm text-red-600">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" disabled={busy} onClick={leave}>
          {SHARE_TEXT.cancel}
        </Button>
        <Button type="submit" disabled={busy || access.readOnly}>
          {busy ? SHARE_TEXT.saving : SHARE_TEXT.save}
        </Button>
      </div>
    </form>
  );
}
