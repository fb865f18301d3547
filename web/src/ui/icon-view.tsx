// The one way an icon value is drawn — emoji as text, icon-set names as SVG, uploaded pictures through the blob
// loader the screens provide — in React screens and in the editor's own DOM views alike.

import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { readIcon } from '../model/icon-value';
import { iconSvg, loadIconShapes } from './icon-set';

/** Loads a stored picture for display; calls back with its URL (null when it cannot be shown); returns the stop. */
export type IconBlobLoader = (src: string, onUrl: (url: string | null) => void) => () => void;

const BlobLoaderContext = createContext<IconBlobLoader | null>(null);

export function IconBlobProvider({ loader, children }: { loader: IconBlobLoader | null; children: ReactNode }) {
  return <BlobLoaderContext.Provider value={loader}>{children}</BlobLoaderContext.Provider>;
}

export interface DrawIconOptions {
  size: number;
  loadBlob?: IconBlobLoader | null;
  /** Drawn for no icon, a value that is no icon, or one that cannot be shown. */
  fallback?: () => Node | null;
}

/**
 * Draws the icon into the element, replacing what it holds; returns the way to stop a load still running.
 * The element says what it shows in `data-icon-kind` ("emoji", "lucide", "blob" or "none").
 */
export function drawIcon(element: HTMLElement, value: unknown, options: DrawIconOptions): () => void {
  const owner = element.ownerDocument;
  let stopped = false;
  const showFallback = () => {
    const node = options.fallback?.() ?? null;
    element.dataset.iconKind = 'none';
    element.replaceChildren(...(node ? [node] : []));
  };
  const icon = readIcon(value);
  if (!icon) {
    showFallback();
    return () => {};
  }
  element.dataset.iconKind = icon.kind;
  if (icon.kind === 'emoji') {
    const text = owner.createElement('span');
    text.className = 'icon-emoji';
    text.style.fontSize = `${Math.round(options.size * 0.85)}px`;
    text.style.lineHeight = '1';
    text.textContent = icon.text;
    element.replaceChildren(text);
    return () => {};
  }
  // Nothing stands in the place while the icon loads; the fallback only when it cannot be drawn.
  element.replaceChildren();
  if (icon.kind === 'lucide') {
    void loadIconShapes(icon.name).then((shapes) => {
      if (stopped) return;
      if (!shapes) return showFallback();
      element.replaceChildren(iconSvg(owner, shapes, options.size, icon.color));
    });
    return () => void (stopped = true);
  }
  if (!options.loadBlob) {
    showFallback();
    return () => {};
  }
  const stopLoad = options.loadBlob(icon.src, (url) => {
    if (stopped) return;
    if (!url) return showFallback();
    const img = owner.createElement('img');
    img.src = url;
    img.alt = '';
    img.width = options.size;
    img.height = options.size;
    img.style.objectFit = 'cover';
    img.style.borderRadius = '3px';
    img.onerror = showFallback;
    element.replaceChildren(img);
  });
  return () => {
    stopped = true;
    stopLoad();
  };
}

export interface IconViewProps {
  value: string | undefined | null;
  size?: number;
  /** Shown when there is no icon to draw, or it cannot be shown. */
  fallback?: ReactNode;
  className?: string;
}

/** An icon value in a React screen. */
export function IconView({ value, size = 16, fallback, className }: IconViewProps) {
  const loadBlob = useContext(BlobLoaderContext);
  const holder = useRef<HTMLSpanElement | null>(null);
  const icon = readIcon(value);
  // The parsed form decides: stored texts that differ only in spaces draw the same.
  const key = icon ? JSON.stringify(icon) : '';
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const element = holder.current;
    if (!element) return;
    setFailed(false);
    return drawIcon(element, key === '' ? null : value, { size, loadBlob, fallback: () => (setFailed(true), null) });
  }, [key, size, loadBlob]);
  return (
    <span className={`inline-flex shrink-0 items-center justify-center ${className ?? ''}`} data-icon="" style={{ minWidth: size, height: size }}>
      <span ref={holder} className="inline-flex items-center justify-center" />
      {(failed || !icon) && fallback}
    </span>
  );
}
