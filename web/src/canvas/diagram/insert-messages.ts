// What the person is told when a Mermaid diagram is inserted: the converter's error cut to one line, which
// diagram kinds arrive as a picture, and how many parts were left out.
const IMAGE_KINDS: Record<string, string> = {
  pie: 'Pie charts',
  mindmap: 'Mind maps',
  journey: 'User journeys',
  gitGraph: 'Git graphs',
  xychart: 'XY charts',
  sankey: 'Sankey diagrams',
  requirementDiagram: 'Requirement diagrams',
  C4Context: 'C4 diagrams',
  C4Container: 'C4 diagrams',
  C4Component: 'C4 diagrams',
  C4Dynamic: 'C4 diagrams',
  C4Deployment: 'C4 diagrams',
  block: 'Block diagrams',
  packet: 'Packet diagrams',
  architecture: 'Architecture diagrams',
  kanban: 'Kanban boards',
  radar: 'Radar charts',
  treemap: 'Treemaps',
};

const MAX_ERROR = 200;
export const NOT_CONVERTED = 'This diagram could not be converted.';
export const NOTHING_TO_INSERT = 'There is nothing to insert.';
export const READ_ONLY = 'This canvas is read-only.';

/** The converter's message as its last non-empty line, cut to 200 characters. */
export function converterMessage(message: string | null | undefined): string {
  const line = (message ?? '')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '')
    .pop();
  if (!line) return NOT_CONVERTED;
  const chars = [...line];
  return chars.length > MAX_ERROR ? chars.slice(0, MAX_ERROR).join('') + '…' : line;
}

/** Said when a whole diagram arrived as one picture; `typeWord` is the diagram's first word. */
export function imageNotice(typeWord: string | null): string {
  const word = typeWord?.replace(/-beta$/, '');
  const name = word && Object.hasOwn(IMAGE_KINDS, word) ? IMAGE_KINDS[word] : undefined;
  return name ? `${name} are inserted as an image.` : 'This diagram type is inserted as an image.';
}

export function skippedNotice(n: number): string {
  return n === 1 ? '1 part of this diagram could not be converted and was left out.' : `${n} parts of this diagram could not be converted and were left out.`;
}
