// Uploaded icons in the workspace's screens load from its files, as the page's pictures do.
import { useMemo, type ReactNode } from 'react';
import { useFiles } from '../../files/files-context';
import { watchBlobRefLoad } from '../../files/blob-watch';
import { IconBlobProvider, type IconBlobLoader } from '../../ui/icon-view';

export function StoredIconProvider({ children }: { children: ReactNode }) {
  const files = useFiles();
  const loader = useMemo<IconBlobLoader | null>(() => {
    const source = files?.source;
    return source ? (src, onUrl) => watchBlobRefLoad(source, src, (url) => onUrl(url)) : null;
  }, [files]);
  return <IconBlobProvider loader={loader}>{children}</IconBlobProvider>;
}
