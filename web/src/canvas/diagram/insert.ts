// Inserting Mermaid text the person typed: a drawing converter turns it into skeletons, which land on the canvas
// in one undo step. The converter and the picture handling (checking an SVG, drawing it to PNG, uploading) need a
// browser, so the view hands them in.
import type * as Y from 'yjs';
import { addCanvasElements } from '../edits/add';
import { converterMessage, imageNotice, NOT_CONVERTED, NOTHING_TO_INSERT, READ_ONLY, skippedNotice } from './insert-messages';
import { diagramKindOf, diagramTypeWord } from './kind';
import { skeletonToCanvas } from './skeleton';

export const IMAGE_NOT_DRAWN = 'The diagram image could not be drawn.';

/** A picture the converter made, as a data URL. */
export interface ConvertedFile {
  mimeType: string;
  dataURL: string;
}

export interface InsertDeps {
  readOnly: boolean;
  userId: string;
  /** The drawing converter, asked for elbow arrows. */
  convert(text: string): Promise<{ elements?: unknown; files?: Record<string, ConvertedFile> | null }>;
  /** Checks, draws and uploads a picture; null leaves it out (a rejected SVG), a throw fails the insert. */
  prepareImage(file: ConvertedFile): Promise<{ src: string } | null>;
}

export type InsertResult = { ok: true; ids: string[]; notices: string[] } | { ok: false; message: string };

const DATA_TYPES: Record<string, string> = { 'image/png': 'data:image/png', 'image/svg+xml': 'data:image/svg+xml' };

/** Only PNG and SVG pictures whose data URL says the type they claim. */
function acceptedFile(file: ConvertedFile): boolean {
  const prefix = Object.hasOwn(DATA_TYPES, file.mimeType) ? DATA_TYPES[file.mimeType] : null;
  return prefix !== null && typeof file.dataURL === 'string' && (file.dataURL.startsWith(prefix + ';') || file.dataURL.startsWith(prefix + ','));
}

export async function insertMermaid(
  doc: Y.Doc,
  text: string,
  point: { x: number; y: number },
  origin: 'center' | 'top-left',
  deps: InsertDeps,
): Promise<InsertResult> {
  if (deps.readOnly) return { ok: false, message: READ_ONLY };
  let converted: Awaited<ReturnType<InsertDeps['convert']>>;
  try {
    converted = await deps.convert(text);
  } catch (error) {
    return { ok: false, message: converterMessage(error instanceof Error ? error.message : String(error)) };
  }
  if (!Array.isArray(converted?.elements)) return { ok: false, message: NOT_CONVERTED };
  const images: Record<string, { src: string }> = {};
  try {
    for (const [fileId, file] of Object.entries(converted.files ?? {})) {
      if (!acceptedFile(file)) continue;
      const prepared = await deps.prepareImage(file);
      if (prepared) images[fileId] = prepared;
    }
  } catch {
    return { ok: false, message: IMAGE_NOT_DRAWN };
  }
  const word = diagramTypeWord(text);
  const { elements, report } = skeletonToCanvas(converted.elements, point, { origin, images, kind: word ? diagramKindOf(word) : null });
  if (elements.length === 0) return { ok: false, message: NOTHING_TO_INSERT };
  const ids = addCanvasElements(doc, elements, deps.userId);
  const notices: string[] = [];
  if (elements.length === 1 && elements[0].type === 'image') notices.push(imageNotice(word));
  if (report.skipped > 0) notices.push(skippedNotice(report.skipped));
  return { ok: true, ids, notices };
}
