// The browser's half of inserting Mermaid text on the board: the drawing converter (its own chunk, loaded on the
// first insert), pictures it made checked, drawn to PNG and uploaded, and the text the dialog starts from.
import type { ConvertedFile, InsertDeps } from '../canvas/diagram';
import type { UploadedFile } from '../editor/core/editor-context';
import { checkSvg } from '../editor/blocks/svg-guard';
import { decodeDataUrl } from '../editor/convert/data-image';

export const MERMAID_TEXT_KEY = 'qb.canvas.mermaid-text';
export const SAMPLE_FLOWCHART = 'flowchart LR\n  Idea[Idea] --> Plan{Worth it?}\n  Plan -->|yes| Build[Build it]\n  Plan -->|no| Drop[Let it go]';
export const DIAGRAM_PICTURE_NAME = 'diagram.png';

/** A picture without a size of its own is drawn at this size. */
const FALLBACK_SIZE = { w: 800, h: 600 };
const MAX_SCALE = 2;
const MAX_SIDE = 2400;

type Converter = typeof import('@excalidraw/mermaid-to-excalidraw').parseMermaidToExcalidraw;
let converterLoad: Promise<Converter> | null = null;

function loadConverter(): Promise<Converter> {
  converterLoad ??= import('@excalidraw/mermaid-to-excalidraw')
    .then((module) => module.parseMermaidToExcalidraw)
    .catch((error: unknown) => {
      converterLoad = null;
      throw error;
    });
  return converterLoad;
}

/** Mermaid text to drawing skeletons, edges as elbow arrows. */
export const convertMermaid: InsertDeps['convert'] = async (text) => {
  const convert = await loadConverter();
  const result = await convert(text, { elbow: true });
  return { elements: result.elements, files: result.files as Record<string, ConvertedFile> | undefined };
};

export function storedMermaidText(): string {
  try {
    const stored = localStorage.getItem(MERMAID_TEXT_KEY);
    return stored && stored.trim() !== '' ? stored : SAMPLE_FLOWCHART;
  } catch {
    return SAMPLE_FLOWCHART;
  }
}

export function storeMermaidText(text: string): void {
  try {
    localStorage.setItem(MERMAID_TEXT_KEY, text);
  } catch {
    // Private windows may refuse storage; the dialog then starts from the sample.
  }
}

/** The drawing scale of a picture: twice its size, but its larger side at most 2400 pixels. */
export function rasterScale(w: number, h: number): number {
  return Math.min(MAX_SCALE, MAX_SIDE / Math.max(w, h));
}

/** Draws an SVG on white as PNG. */
async function svgToPng(svgText: string): Promise<Blob> {
  const url = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svgText);
  const image = new Image();
  image.decoding = 'async';
  await new Promise<void>((resolve, reject) => {
    image.onload = () => resolve();
    image.onerror = () => reject(new Error('the picture did not load'));
    image.src = url;
  });
  const w = image.naturalWidth || FALLBACK_SIZE.w;
  const h = image.naturalHeight || FALLBACK_SIZE.h;
  const scale = rasterScale(w, h);
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(w * scale));
  canvas.height = Math.max(1, Math.round(h * scale));
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no drawing context');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return new Promise<Blob>((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no PNG'))), 'image/png'));
}

export interface PictureDeps {
  upload?: (file: File) => Promise<UploadedFile>;
  /** SVG to PNG; the browser's canvas unless a test hands in its own. */
  rasterise?: (svgText: string) => Promise<Blob>;
}

/** Checks, draws and uploads one picture of a converted diagram; null when it is left out. */
export function diagramPicture({ upload, rasterise = svgToPng }: PictureDeps): InsertDeps['prepareImage'] {
  return async (file) => {
    if (!upload) return null;
    const decoded = decodeDataUrl(file.dataURL);
    if (!decoded) throw new Error('not a data URL');
    const bytes = decoded.bytes;
    let png: Blob;
    if (file.mimeType === 'image/svg+xml') {
      const text = new TextDecoder().decode(bytes);
      const verdict = checkSvg(text);
      if (!verdict.ok) {
        console.warn('[mermaid] image rejected by svg-guard: ' + verdict.reason);
        return null;
      }
      png = await rasterise(text);
    } else {
      png = new Blob([bytes], { type: 'image/png' });
    }
    const uploaded = await upload(new File([png], DIAGRAM_PICTURE_NAME, { type: 'image/png' }));
    return { src: uploaded.src };
  };
}
