// The full view of an image: over the page, zoomed by the wheel or a pinch, moved by dragging, closed by Escape.

export const VIEWER_HINT = 'Scroll or pinch to zoom, drag to move, Escape to close.';
const MIN_ZOOM = 0.25;
const MAX_ZOOM = 8;

export interface ViewerAction {
  label: string;
  run(): void;
}

export function openImageViewer(owner: Document, url: string, alt: string, actions: ViewerAction[]): () => void {
  const overlay = owner.createElement('div');
  overlay.className = 'image-viewer';
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  overlay.setAttribute('aria-label', 'Image viewer');
  overlay.tabIndex = -1;
  const image = owner.createElement('img');
  image.src = url;
  image.alt = alt;
  image.draggable = false;
  const hint = owner.createElement('div');
  hint.className = 'image-viewer-hint';
  hint.textContent = VIEWER_HINT;
  const bar = owner.createElement('div');
  bar.className = 'image-viewer-bar';
  let zoom = 1;
  let x = 0;
  let y = 0;
  const place = () => void (image.style.transform = `translate(${x}px, ${y}px) scale(${zoom})`);
  const close = () => {
    overlay.remove();
    owner.removeEventListener('keydown', onKey, true);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
  for (const action of [...actions, { label: 'Close', run: close }]) {
    const control = owner.createElement('button');
    control.type = 'button';
    control.textContent = action.label;
    control.addEventListener('click', (event) => {
      event.stopPropagation();
      action.run();
    });
    bar.append(control);
  }
  overlay.addEventListener('wheel', (event) => {
    event.preventDefault();
    // A pinch on a touchpad arrives as a wheel with ctrlKey; both zoom.
    zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom * Math.exp(-event.deltaY / 300)));
    place();
  }, { passive: false });
  image.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    const startX = event.clientX - x;
    const startY = event.clientY - y;
    image.setPointerCapture?.(event.pointerId);
    const move = (moved: PointerEvent) => {
      x = moved.clientX - startX;
      y = moved.clientY - startY;
      place();
    };
    const up = () => {
      image.removeEventListener('pointermove', move);
      image.removeEventListener('pointerup', up);
    };
    image.addEventListener('pointermove', move);
    image.addEventListener('pointerup', up);
  });
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  overlay.append(image, hint, bar);
  owner.addEventListener('keydown', onKey, true);
  owner.body.append(overlay);
  overlay.focus();
  return close;
}
