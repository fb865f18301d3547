// "Copy as image" and "Download as image": the selection drawn into an off-screen host and made into a PNG.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { toBlob } from 'html-to-image';
import type * as Y from 'yjs';
import type { CanvasElement } from '../canvas/element';
import type { Box } from '../canvas/geometry/box';
import { CanvasScene } from '../canvas/geometry/scene';
import { safeFileName } from '../transfer/names';
import type { PageFileCallbacks } from '../editor/core/editor-context';
import { ElementView } from './element-view';
import { exportDetails, exportPlan, exportScale, EXPORT_RUNNING, NOTHING_TO_EXPORT, TOO_LARGE } from './export-plan';
import { NoteView } from './note-view';
import { elementName, type NameContext } from './selection';

export const TRANSPARENT_EXPORT_KEY = 'norvane:export-transparent';
const IMAGE_WAIT_MS = 5000;
const EXPORT_TIMEOUT_MS = 30000;
const PREPARING_AFTER_MS = 300;

export interface ExportRequest {
  doc: Y.Doc;
  elements: readonly CanvasElement[];
  selection: readonly string[];
  sizes: ReadonlyMap<string, number>;
  names: NameContext;
  boxOf(element: CanvasElement): Box;
  watchBlob?: PageFileCallbacks['watchBlob'];
  devicePixelRatio: number;
}

export interface ExportOutcome {
  blob: Blob;
  name: string;
  details: string;
}

export function transparentExport(): boolean {
  try {
    return localStorage.getItem(TRANSPARENT_EXPORT_KEY) === '1';
  } catch {
    return false;
  }
}

export function setTransparentExport(on: boolean): void {
  try {
    if (on) localStorage.setItem(TRANSPARENT_EXPORT_KEY, '1');
    else localStorage.removeItem(TRANSPARENT_EXPORT_KEY);
  } catch {
    // Without storage the choice lasts for this export only.
  }
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    work.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error) => (clearTimeout(timer), reject(error)),
    );
  });
}

async function imagesSettled(host: HTMLElement): Promise<void> {
  const images = [...host.querySelectorAll('img')];
  await Promise.all(images.map((img) => withTimeout(img.decode(), IMAGE_WAIT_MS, 'image').catch(() => undefined)));
}

let running = false;

/** Draws the selection as a PNG; throws an Error whose message is the text to show. */
export async function exportSelectionImage(request: ExportRequest, onSlow: () => void): Promise<ExportOutcome> {
  if (running) throw new Error(EXPORT_RUNNING);
  const plan = exportPlan(request.elements, request.selection, request.boxOf);
  if (!plan) throw new Error(NOTHING_TO_EXPORT);
  const scale = exportScale(plan.area, request.devicePixelRatio);
  if (!scale) throw new Error(TOO_LARGE);
  running = true;
  const slow = setTimeout(onSlow, PREPARING_AFTER_MS);
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  Object.assign(host.style, { position: 'fixed', left: '-100000px', top: '0', width: `${plan.area.w}px`, height: `${plan.area.h}px`, overflow: 'hidden' });
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    const scene = new CanvasScene(plan.elements, request.sizes);
    const notes = plan.elements.some((e) => e.type === 'note');
    flushSync(() =>
      root.render(
        <div style={{ position: 'absolute', left: 0, top: 0, transform: `translate(${-plan.area.x}px, ${-plan.area.y}px)` }}>
          {scene.inDrawOrder().map((element) =>
            element.type === 'note' ? (
              <NoteView key={element.id} doc={request.doc} note={element} name="" pageKey="" live={false} editing={false} selected={false} readOnly onHeight={() => {}} />
            ) : (
              <ElementView key={element.id} element={element} scene={scene} name={elementName(element, request.names)} selected={false} editingText={false} erasing={false} watchBlob={request.watchBlob} />
            ),
          )}
        </div>,
      ),
    );
    await document.fonts?.ready;
    await imagesSettled(host);
    await nextFrame();
    await nextFrame();
    const background = transparentExport() ? undefined : getComputedStyle(document.body).backgroundColor || '#ffffff';
    const blob = await withTimeout(
      toBlob(host, { width: plan.area.w, height: plan.area.h, pixelRatio: scale.scale, backgroundColor: background, cacheBust: false }),
      EXPORT_TIMEOUT_MS,
      'Export timed out',
    );
    if (!blob) throw new Error('Export timed out');
    return { blob, name: safeFileName(plan.name, 'Canvas') + '.png', details: exportDetails(0, notes, scale) };
  } finally {
    clearTimeout(slow);
    root.unmount();
    host.remove();
    running = false;
  }
}
