// Uploaded icons load through the page's file services like any other stored picture.

import type { IconBlobLoader } from '../../ui/icon-view';
import type { EditorCallbacks } from './editor-context';

export function iconLoaderOf(callbacks: EditorCallbacks): IconBlobLoader | null {
  const files = callbacks.files;
  if (files) {
    return (src, onUrl) => {
      const watch = files.watchBlob(src, null, (view) => {
        if (view.status === 'ready') onUrl(view.url);
        else if (view.status !== 'loading') onUrl(null);
      });
      return () => watch.stop();
    };
  }
  const resolve = callbacks.resolveBlobUrl;
  if (!resolve) return null;
  return (src, onUrl) => {
    let live = true;
    void resolve(src).then(
      (url) => live && onUrl(url),
      () => live && onUrl(null),
    );
    return () => void (live = false);
  };
}
