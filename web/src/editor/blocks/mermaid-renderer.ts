// The Mermaid renderer, loaded as its own chunk on first use: text in, SVG out, or an error with its message,
// code, line and column. It runs strict, without HTML labels, links or pictures, and none of these settings can be
// undone by a directive inside a diagram.

import type { MermaidConfig } from 'mermaid';

export interface DiagramError {
  message: string;
  /** "limit" for diagrams too large; "parse" for syntax errors; "unknown" when the renderer says nothing. */
  code: string;
  line: number;
  column: number;
}

export type DiagramResult = { svg: string } | { error: DiagramError };

export const MAX_DIAGRAM_TEXT = 50_000;
export const MAX_DIAGRAM_EDGES = 500;

/** The settings a diagram's own directives may not change. */
const LOCKED_KEYS = [
  'secure',
  'securityLevel',
  'startOnLoad',
  'maxTextSize',
  'maxEdges',
  'suppressErrorRendering',
  // Also found inside each diagram's own settings (flowchart.htmlLabels), which the renderer checks as well.
  'htmlLabels',
  'dompurifyConfig',
];

export const MERMAID_CONFIG: MermaidConfig = {
  startOnLoad: false,
  securityLevel: 'strict',
  htmlLabels: false,
  flowchart: { htmlLabels: false },
  class: { htmlLabels: false },
  suppressErrorRendering: true,
  maxTextSize: MAX_DIAGRAM_TEXT,
  maxEdges: MAX_DIAGRAM_EDGES,
  secure: LOCKED_KEYS,
};

type Mermaid = typeof import('mermaid').default;
let mermaidLoad: Promise<Mermaid> | null = null;

export function loadMermaid(): Promise<Mermaid> {
  mermaidLoad ??= import('mermaid')
    .then((module) => {
      module.default.initialize(MERMAID_CONFIG);
      return module.default;
    })
    .catch((error: unknown) => {
      mermaidLoad = null;
      throw error;
    });
  return mermaidLoad;
}

interface ParserHash {
  loc?: { first_line?: number; first_column?: number };
  line?: number;
}

/** The renderer's error as message, code, line and column. */
export function readDiagramError(error: unknown): DiagramError {
  const record = (error && typeof error === 'object' ? error : {}) as { message?: unknown; hash?: ParserHash; code?: unknown };
  const message = typeof record.message === 'string' ? record.message : String(error);
  if (/^Edge limit exceeded|Maximum text size/i.test(message)) return { message, code: 'limit', line: 0, column: 0 };
  const loc = record.hash?.loc;
  const line = typeof loc?.first_line === 'number' ? loc.first_line : typeof record.hash?.line === 'number' ? record.hash.line + 1 : 0;
  const column = typeof loc?.first_column === 'number' ? loc.first_column + 1 : 0;
  const code = typeof record.code === 'string' ? record.code : record.hash ? 'parse' : 'unknown';
  return { message, code, line, column };
}

/** The text an error shows: the limit sentence, or the place and the message's last line. */
export function diagramErrorText(error: DiagramError): string {
  if (error.code === 'limit') return 'This diagram is too large to show. ' + error.message;
  let message = error.message;
  const lines = message.split('\n').filter((line) => line.trim() !== '');
  if (error.line > 0 && lines.length > 1) message = lines[lines.length - 1];
  return error.line > 0 ? `Line ${error.line}, column ${error.column}: ${message}` : message;
}

/** Renders one diagram with ids under `id`. */
export async function renderDiagram(id: string, text: string): Promise<DiagramResult> {
  if (text.length > MAX_DIAGRAM_TEXT) {
    return { error: { message: 'Maximum text size in diagram exceeded', code: 'limit', line: 0, column: 0 } };
  }
  try {
    const mermaid = await loadMermaid();
    const { svg } = await mermaid.render(id, text);
    return { svg };
  } catch (error) {
    document.getElementById(id)?.remove();
    document.getElementById('d' + id)?.remove();
    return { error: readDiagramError(error) };
  }
}
