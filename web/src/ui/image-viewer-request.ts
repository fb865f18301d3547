// The one image viewer of the application is opened by putting a request here: the page's image blocks and the
// canvas build one, and the viewer's host (mounted by the workspace layout) shows whatever is held.

export interface ViewerImage {
  /** What the caller knows the image by: a block id, a canvas element id. */
  key: string;
  /** A blob reference of the local store, or an address. */
  src: string;
  alt: string;
}

export interface ImageViewerRequest {
  images: ViewerImage[];
  index: number;
  /** Where the images live; only the delete question's wording follows it. */
  where?: 'canvas';
  /** Present when the images may be deleted: removes the image with that key from its page or canvas. */
  onDelete?: (key: string) => void;
}

let current: ImageViewerRequest | null = null;
const listeners = new Set<() => void>();

function hold(request: ImageViewerRequest | null): void {
  current = request;
  for (const listener of [...listeners]) listener();
}

/** Shows the images from `index` (made whole and kept in range); an empty list opens nothing. */
export function openImageViewer(request: ImageViewerRequest): void {
  const count = request.images.length;
  if (count === 0) return;
  const whole = typeof request.index === 'number' && Number.isFinite(request.index) ? Math.floor(request.index) : 0;
  hold({ ...request, index: Math.min(count - 1, Math.max(0, whole)) });
}

export function closeImageViewer(): void {
  hold(null);
}

export function imageViewerRequest(): ImageViewerRequest | null {
  return current;
}

export function subscribeImageViewer(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
