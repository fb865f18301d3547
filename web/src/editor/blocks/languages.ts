// The code-block languages: a fixed table of ids, labels, tiers and aliases, how a stored `language` resolves,
// what the toolbar shows for it, and the picker's list for a query.

export type LanguageTier = 'preloaded' | 'common' | 'all';

export interface Language {
  id: string;
  label: string;
  tier: LanguageTier;
  aliases: readonly string[];
  /** The highlighting grammar's name. */
  grammar: string;
}

type Row = [id: string, label: string, aliases?: string, grammar?: string];

const rows = (tier: LanguageTier, list: Row[]): Language[] =>
  list.map(([id, label, aliases, grammar]) => ({ id, label, tier, aliases: aliases ? aliases.split(' ') : [], grammar: grammar ?? id }));

export const LANGUAGES: readonly Language[] = [
  ...rows('preloaded', [
    ['typescript', 'TypeScript', 'ts tsx mts cts'],
    ['javascript', 'JavaScript', 'js jsx mjs cjs node'],
    ['json', 'JSON', 'jsonc json5'],
    ['css', 'CSS'],
    ['html', 'HTML', 'htm xhtml', 'xml'],
    ['xml', 'XML', 'svg plist rss'],
    ['bash', 'Bash', 'sh zsh'],
    ['python', 'Python', 'py'],
    ['markdown', 'Markdown', 'md'],
    ['sql', 'SQL'],
    ['go', 'Go', 'golang'],
    ['rust', 'Rust', 'rs'],
  ]),
  ...rows('common', [
    ['c', 'C', 'h'],
    ['cpp', 'C++', 'c++ cc cxx hpp'],
    ['csharp', 'C#', 'cs c#'],
    ['java', 'Java'],
    ['kotlin', 'Kotlin', 'kt'],
    ['swift', 'Swift'],
    ['php', 'PHP'],
    ['ruby', 'Ruby', 'rb'],
    ['perl', 'Perl', 'pl'],
    ['lua', 'Lua'],
    ['r', 'R'],
    ['scss', 'SCSS'],
    ['less', 'Less'],
    ['yaml', 'YAML', 'yml'],
    ['toml', 'TOML', undefined, 'ini'],
    ['ini', 'INI'],
    ['diff', 'Diff', 'patch'],
    ['shell', 'Shell session', 'console shellsession'],
    ['makefile', 'Makefile', 'make mk'],
    ['graphql', 'GraphQL', 'gql'],
    ['objectivec', 'Objective-C', 'objc obj-c'],
    ['arduino', 'Arduino', 'ino'],
    ['vbnet', 'VB.NET', 'vb'],
    ['wasm', 'WebAssembly', 'wat'],
    ['mermaid', 'Mermaid', 'mmd', 'plaintext'],
  ]),
  ...rows('all', [
    ['dockerfile', 'Dockerfile', 'docker'],
    ['nginx', 'Nginx', 'nginxconf'],
    ['powershell', 'PowerShell', 'ps ps1 pwsh'],
    ['scala', 'Scala'],
    ['dart', 'Dart'],
    ['haskell', 'Haskell', 'hs'],
    ['elixir', 'Elixir', 'ex exs'],
    ['erlang', 'Erlang', 'erl'],
    ['clojure', 'Clojure', 'clj'],
    ['ocaml', 'OCaml', 'ml'],
    ['fsharp', 'F#', 'fs f#'],
    ['julia', 'Julia', 'jl'],
    ['latex', 'LaTeX', 'tex'],
    ['protobuf', 'Protocol Buffers', 'proto'],
    ['groovy', 'Groovy', 'gradle'],
    ['lisp', 'Lisp'],
    ['scheme', 'Scheme', 'scm'],
    ['coffeescript', 'CoffeeScript', 'coffee'],
    ['handlebars', 'Handlebars', 'hbs'],
    ['nix', 'Nix'],
    ['crystal', 'Crystal', 'cr'],
    ['d', 'D'],
    ['fortran', 'Fortran', 'f90'],
    ['glsl', 'GLSL'],
    ['vim', 'Vim script', 'vimscript'],
  ]),
];

export const AUTO = 'auto';
export const PLAIN_LABEL = 'Plain text';
export const AUTO_LABEL = 'Auto-detect';

const byId = new Map(LANGUAGES.map((language) => [language.id, language]));
const byAlias = new Map<string, Language>();
for (const language of LANGUAGES) {
  for (const alias of language.aliases) if (!byId.has(alias) && !byAlias.has(alias)) byAlias.set(alias, language);
}

/** The table entry a stored language names, trimmed and lower-cased: by id first, then by alias. */
export function resolveLanguage(stored: string | null | undefined): Language | null {
  if (typeof stored !== 'string') return null;
  const key = stored.trim().toLowerCase();
  return byId.get(key) ?? byAlias.get(key) ?? null;
}

export function languageLabel(stored: string | null | undefined): string {
  if (stored === null || stored === undefined) return PLAIN_LABEL;
  if (stored === AUTO) return AUTO_LABEL;
  return resolveLanguage(stored)?.label ?? stored;
}

export const isDiagramLanguage = (stored: string | null | undefined): boolean => resolveLanguage(stored)?.id === 'mermaid';

/** A picker entry: what picking it stores in `language`. */
export interface PickerEntry {
  value: string | null;
  label: string;
}

/** The picker's entries for a query: the two special ones when they match, then the languages, best first. */
export function pickerEntries(query: string): PickerEntry[] {
  const q = query.trim().toLowerCase();
  const out: PickerEntry[] = [];
  for (const special of [
    { value: AUTO, label: AUTO_LABEL },
    { value: null, label: PLAIN_LABEL },
  ]) {
    if (special.label.toLowerCase().includes(q)) out.push(special);
  }
  if (q === '') return [...out, ...LANGUAGES.map(({ id, label }) => ({ value: id, label }))];
  // Strong matches first: the exact name, then names where the query is a whole first word ("C" for "C++"), then
  // other starts; then every other entry holding the query. Each part keeps table order.
  const parts: Language[][] = [[], [], [], []];
  for (const language of LANGUAGES) {
    const label = language.label.toLowerCase();
    const matches = label.includes(q) || language.id.includes(q) || language.aliases.some((alias) => alias.startsWith(q));
    if (!matches) continue;
    const strong = label.startsWith(q) || language.id.startsWith(q) || language.aliases.includes(q);
    if (label === q || language.id === q) parts[0].push(language);
    else if (strong && label.startsWith(q) && !/[a-z0-9]/.test(label.charAt(q.length))) parts[1].push(language);
    else parts[strong ? 2 : 3].push(language);
  }
  return [...out, ...parts.flat().map(({ id, label }) => ({ value: id, label }))];
}

/** Whether two stored values name the same language (equal, or resolving to one entry). */
export function sameLanguage(a: string | null, b: string | null): boolean {
  if (a === b) return true;
  const left = resolveLanguage(a);
  return left !== null && left === resolveLanguage(b);
}
