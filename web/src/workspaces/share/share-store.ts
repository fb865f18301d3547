// A share handed over by the platform's share hook waits here for the share screen. The desktop host hands none.

export interface ShareFile {
  mimeType: string;
  data: File;
  name: string;
}

export type RejectedImage = 'too-large' | 'unsupported' | 'unreadable';

export interface Share {
  title?: string;
  text?: string;
  url?: string;
  files?: ShareFile[];
  rejectedImage?: RejectedImage;
}

let stored: Share | null = null;
const listeners = new Set<() => void>();

export const shareStore = {
  get: (): Share | null => stored,
  set(share: Share | null): void {
    stored = share;
    for (const listener of listeners) listener();
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export const REJECTED_IMAGE_TEXT: Record<RejectedImage, string> = {
  'too-large': 'The image is too large. The limit is 20 MB.',
  unsupported: 'This kind of image is not supported. Use a JPEG, PNG, WebP, GIF or AVIF image.',
  unreadable: 'The image could not be read. Try sharing it again.',
};

/** The share the screen shows: the address's fields when any is given, else the stored share. */
export function shareToShow(search: { title?: string; text?: string; url?: string }, fromStore: Share | null): { share: Share | null; stored: boolean } {
  const fields = Object.fromEntries(Object.entries(search).filter(([, value]) => typeof value === 'string' && value !== '')) as Share;
  if (Object.keys(fields).length > 0) return { share: fields, stored: false };
  return { share: fromStore, stored: fromStore !== null };
}
