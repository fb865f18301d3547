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
export const EXPORT_TIMED_OUT = 'Export timed out';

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

/** A failure worded for the person: the export's own texts. */
export class ExportError extends Error {}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function withTimeout<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new ExportError(message)), ms);
    work.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error) => (clearTimeout(timer), reject(error)),
    );
  });
}

/** A stored picture as data the export may draw without fetching it again; null when it cannot be read in time. */
function pictureData(src: string, watchBlob: PageFileCallbacks['watchBlob'] | undefined): Promise<string | null> {
  if (!watchBlob) return Promise.resolve(null);
  return new Promise((resolve) => {
    let watch: { stop(): void } | null = null;
    let finished = false;
    const done = (value: string | null) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      watch?.stop();
      resolve(value);
    };
    const timer = setTimeout(() => done(null), IMAGE_WAIT_MS);
    watch = watchBlob(src, null, (view) => {
      if (view.status === 'missing' || view.status === 'error') done(null);
      if (view.status !== 'ready') return;
      const img = new Image();
      img.src = view.url;
      img.decode().then(
        () => {
          try {
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            canvas.getContext('2d')!.drawImage(img, 0, 0);
            done(canvas.toDataURL('image/png'));
          } catch {
            done(null);
          }
        },
        () => done(null),
      );
    });
    // An answer given at once came before the handle.
    if (finished) watch.stop();
  });
}

let running = false;

/** Draws the selection as a PNG; throws an Error whose message is the text to show. */
export async function exportSelectionImage(request: ExportRequest, onSlow: () => void): Promise<ExportOutcome> {
  if (running) throw new ExportError(EXPORT_RUNNING);
  const plan = exportPlan(request.elements, request.selection, request.boxOf);
  if (!plan) throw new ExportError(NOTHING_TO_EXPORT);
  const scale = exportScale(plan.area, request.devicePixelRatio);
  if (!scale) throw new ExportError(TOO_LARGE);
  running = true;
  const slow = setTimeout(onSlow, PREPARING_AFTER_MS);
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  Object.assign(host.style, { position: 'fixed', left: '-100000px', top: '0', width: `${plan.area.w}px`, height: `${plan.area.h}px`, overflow: 'hidden' });
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    const pictures = new Map<string, string>();
    let leftOut = 0;
    await Promise.all(
      plan.elements.map(async (element) => {
        if (element.type !== 'image') return;
        const data = await pictureData(element.src, request.watchBlob);
        if (data) pictures.set(element.id, data);
        else if (!element.src.startsWith('blob:')) leftOut++;
      }),
    );
    const scene = new CanvasScene(plan.elements, request.sizes);
    const notes = plan.elements.some((e) => e.type === 'note');
    flushSync(() =>
      root.render(
        <div style={{ position: 'absolute', left: 0, top: 0, transform: `translate(${-plan.area.x}px, ${-plan.area.y}px)` }}>
          {scene.inDrawOrder().map((element) =>
            element.type === 'note' ? (
              <NoteView key={element.id} doc={request.doc} note={element} name="" pageKey="" live={false} editing={false} selected={false} readOnly onHeight={() => {}} />
            ) : (
              <ElementView key={element.id} element={element} scene={scene} name={elementName(element, request.names)} selected={false} editingText={false} erasing={false} imageUrl={pictures.get(element.id) ?? ''} />
            ),
          )}
        </div>,
      ),
    );
    await document.fonts?.ready;
    await Promise.all([...host.querySelectorAll('img')].map((img) => img.decode().catch(() => undefined)));
    await nextFrame();
    await nextFrame();
    const background = transparentExport() ? undefined : getComputedStyle(document.body).backgroundColor || '#ffffff';
    const blob = await withTimeout(
      toBlob(host, { width: plan.area.w, height: plan.area.h, pixelRatio: scale.scale, backgroundColor: background, cacheBust: false, skipFonts: true }),
      EXPORT_TIMEOUT_MS,
      EXPORT_TIMED_OUT,
    );
    if (!blob) throw new Error('No picture was made.');
    return { blob, name: safeFileName(plan.name, 'Canvas') + '.png', details: exportDetails(leftOut, notes, scale) };
  } finally {
    clearTimeout(slow);
    root.unmount();
    host.remove();
    running = false;
  }
}
