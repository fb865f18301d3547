// The board's camera as React state: animated moves, the saved camera, the view's size.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { CAMERA_ANIMATION_MS, interpolateCamera, parseCamera, type Camera, type ViewSize } from './camera';
import { useElementSize } from './use-size';

const SAVE_DELAY_MS = 250;

export const prefersReducedMotion = (): boolean =>
  typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;

export function readSavedCamera(key: string | null): Camera | null {
  if (!key) return null;
  try {
    return parseCamera(localStorage.getItem(key));
  } catch {
    return null;
  }
}

function saveCamera(key: string, camera: Camera): void {
  try {
    localStorage.setItem(key, JSON.stringify(camera));
  } catch {
    // Storage may be full or switched off; the camera is only a convenience.
  }
}

export interface CameraControl {
  camera: Camera;
  /** The camera a running animation heads for, else the current one. */
  target(): Camera;
  set(camera: Camera): void;
  animate(camera: Camera): void;
  size: ViewSize | null;
}

export function useCamera(viewRef: RefObject<HTMLElement | null>, storageKey: string | null): CameraControl {
  const [camera, setCamera] = useState<Camera>({ x: 0, y: 0, zoom: 1 });
  const size = useElementSize(viewRef);
  const current = useRef(camera);
  const heading = useRef<Camera | null>(null);
  const frame = useRef(0);
  const dirty = useRef(false);

  const apply = useCallback((next: Camera) => {
    current.current = next;
    dirty.current = true;
    setCamera(next);
  }, []);

  const set = useCallback(
    (next: Camera) => {
      cancelAnimationFrame(frame.current);
      heading.current = null;
      apply(next);
    },
    [apply],
  );

  const animate = useCallback(
    (next: Camera) => {
      cancelAnimationFrame(frame.current);
      if (prefersReducedMotion()) return set(next);
      const from = current.current;
      const start = performance.now();
      heading.current = next;
      const step = (now: number) => {
        const t = Math.min(1, (now - start) / CAMERA_ANIMATION_MS);
        apply(interpolateCamera(from, next, t));
        if (t < 1) frame.current = requestAnimationFrame(step);
        else heading.current = null;
      };
      frame.current = requestAnimationFrame(step);
    },
    [apply, set],
  );

  useEffect(() => {
    if (!storageKey || !dirty.current) return;
    const timer = setTimeout(() => saveCamera(storageKey, current.current), SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [camera, storageKey]);

  useEffect(
    () => () => {
      cancelAnimationFrame(frame.current);
      if (storageKey && dirty.current) saveCamera(storageKey, heading.current ?? current.current);
    },
    [storageKey],
  );

  const target = useCallback(() => heading.current ?? current.current, []);
  return { camera, target, set, animate, size };
}
