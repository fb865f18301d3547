// A node's cover drawn small: a gallery background, a linked picture, or a stored one loaded from the store.
import { useBlobUrl } from '../../files/use-blob-url';
import { parseBlobRef } from '../../model/blob-ref';
import { galleryCover } from '../../model/cover';
import type { NodeCover } from '../../model/node-record';

function StoredPicture({ value, className }: { value: string; className: string }) {
  const { url } = useBlobUrl(parseBlobRef(value)?.hash);
  return url ? <img src={url} alt="" className={`${className} object-cover`} /> : <div className={`${className} bg-black/5 dark:bg-white/10`} />;
}

export function CoverThumb({ cover, className }: { cover: NodeCover; className: string }) {
  if (cover.kind === 'gallery') return <div className={className} style={{ background: galleryCover(cover.value)?.background }} />;
  if (cover.kind === 'url') return <img src={cover.value} alt="" referrerPolicy="no-referrer" className={`${className} object-cover`} />;
  return <StoredPicture value={cover.value} className={className} />;
}
