// Shared pieces of the two Mermaid grammars read here: the error, statement splitting and style lists.
export class MermaidSyntaxError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MermaidSyntaxError';
  }
}

export type Styles = Record<string, string>;

/** Splits at `separator` outside quotes and brackets. */
export function splitOutside(text: string, separator: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let quote = false;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') quote = !quote;
    else if (!quote && '([{'.includes(c)) depth++;
    else if (!quote && ')]}'.includes(c)) depth = Math.max(0, depth - 1);
    else if (!quote && depth === 0 && c === separator) {
      out.push(text.slice(start, i));
      start = i + 1;
    }
  }
  out.push(text.slice(start));
  return out;
}

/** "fill:#f9f,stroke:#333,stroke-width:4px" as a map; "!important" is dropped. */
export function parseStyles(text: string): Styles {
  const styles: Styles = {};
  for (const part of splitOutside(text, ',')) {
    const colon = part.indexOf(':');
    if (colon < 0) continue;
    const key = part.slice(0, colon).trim().toLowerCase();
    const value = part.slice(colon + 1).replace(/!important/gi, '').trim();
    if (key !== '' && value !== '') styles[key] = value;
  }
  return styles;
}

export const unquote = (text: string): string => {
  const trimmed = text.trim();
  return trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"') ? trimmed.slice(1, -1) : trimmed;
};
