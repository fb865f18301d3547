// The one place the image viewer is drawn: whatever request the holder has, each request object in a fresh viewer;
// a change of the page's address or leaving the workspace closes it. Sources come from the workspace's files, and
// the toolbar's actions are the image blocks' own save and copy.
import { useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { useRouterState } from '@tanstack/react-router';
import { copyImage, OPEN_LINK, saveImage, type ImageOutcome, type ImageReadDeps } from '../../editor/blocks/image-actions';
import { localBlobSource, type BlobSource } from '../../files/blob-source';
import { watchBlobRefLoad } from '../../files/blob-watch';
import { useFiles } from '../../files/files-context';
import { getNativePlatform } from '../../platform/load';
import { saveFile } from '../../platform/save-file';
import { closeImageViewer, imageViewerRequest, subscribeImageViewer, type ImageViewerRequest } from '../../ui/image-viewer-request';
import { showActionNotice, showNotice } from '../../ui/notice';
import { useStore } from '../../workspaces/store-context';
import { ImageViewer, type SourceState, type ViewerServices } from './image-viewer';

function openOutside(url: string): void {
  const host = getNativePlatform();
  if (host) void host.openExternal(url).catch(() => {});
  else window.open(url, '_blank', 'noopener,noreferrer');
}

const canCopyImages = () => typeof ClipboardItem !== 'undefined' && typeof navigator !== 'undefined' && typeof navigator.clipboard?.write === 'function';

/** The viewer's services over a blob source. */
export function viewerServices(source: BlobSource): ViewerServices {
  const resolve = (src: string, onChange: (state: SourceState) => void) =>
    watchBlobRefLoad(source, src, (url) => onChange(url ? { status: 'ready', url } : { status: 'missing' }));
  const readDeps: ImageReadDeps = {
    readStored: (src) =>
      new Promise<string | null>((done) => {
        let stop: (() => void) | null = null;
        let finished = false;
        stop = resolve(src, (state) => {
          if (finished || state.status === 'loading') return;
          finished = true;
          done(state.status === 'ready' ? state.url : null);
          queueMicrotask(() => stop?.());
        });
      }).then(async (url) => (url ? (await fetch(url)).blob() : null)),
  };
  const report = (outcome: ImageOutcome) => {
    if (!outcome.ok && outcome.openLink) {
      const url = outcome.openLink;
      showActionNotice(outcome.text, { label: OPEN_LINK, onClick: () => openOutside(url) });
    } else if (outcome.text) showNotice(outcome.text);
  };
  return {
    resolve,
    download: (image) => void saveImage(image, { ...readDeps, save: (blob, name) => saveFile(blob, name) }).then(report),
    ...(canCopyImages() ? { copy: (image: { src: string }) => void copyImage(image.src, readDeps).then(report) } : {}),
    openOriginal: openOutside,
  };
}

export function ImageViewerHost() {
  const request = useSyncExternalStore(subscribeImageViewer, imageViewerRequest, imageViewerRequest);
  const files = useFiles();
  const { ctx } = useStore();
  const source = useMemo(() => files?.source ?? localBlobSource(ctx.store), [files, ctx.store]);
  const services = useMemo(() => viewerServices(source), [source]);
  const address = useRouterState({ select: (state) => state.location.href });
  const keys = useRef(new WeakMap<ImageViewerRequest, number>());
  const counter = useRef(0);

  // Any move of the address closes the viewer; the first run is the address it was opened at.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    closeImageViewer();
  }, [address]);
  useEffect(() => () => closeImageViewer(), []);

  if (!request) return null;
  let key = keys.current.get(request);
  if (key === undefined) {
    key = ++counter.current;
    keys.current.set(request, key);
  }
  return <ImageViewer key={key} request={request} services={services} onClose={closeImageViewer} />;
}
