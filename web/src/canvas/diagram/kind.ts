// Which kind of diagram a Mermaid text is: the first word after front matter and comments.
export type DiagramKind = 'flowchart' | 'state';

const KINDS: Record<string, DiagramKind> = {
  flowchart: 'flowchart',
  graph: 'flowchart',
  'flowchart-elk': 'flowchart',
  stateDiagram: 'state',
  'stateDiagram-v2': 'state',
};

export const SUPPORTED_DIAGRAMS = 'flowchart (graph, flowchart); state (stateDiagram, stateDiagram-v2)';

/** The lines of the text without front matter, with comments blanked (line numbers stay). */
export function diagramLines(text: string): string[] {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  let start = 0;
  while (start < lines.length && lines[start].trim() === '') start++;
  if (lines[start]?.trim() === '---') {
    const close = lines.findIndex((line, i) => i > start && line.trim() === '---');
    if (close > start) for (let i = 0; i <= close; i++) lines[i] = '';
  }
  return lines.map((line) => (line.trim().startsWith('%%') ? '' : line));
}

/** The diagram type word ("graph", "pie", …), or null when the text has none. */
export function diagramTypeWord(text: string): string | null {
  for (const line of diagramLines(text)) {
    const word = /^\s*([A-Za-z][\w-]*)/.exec(line);
    if (word) return word[1];
    if (line.trim() !== '') return null;
  }
  return null;
}

export function diagramKindOf(word: string): DiagramKind | null {
  return Object.hasOwn(KINDS, word) ? KINDS[word] : null;
}
