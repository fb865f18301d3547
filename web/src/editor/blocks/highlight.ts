// Syntax highlighting of code text: the highlighter's own token tree turned into ranges with class names, never its
// HTML. Grammars are registered as they load; until then a block stays plain and says which grammar it waits for.

import hljs from 'highlight.js/lib/core';
import { GRAMMAR_LOADERS } from './grammars';
import { AUTO, LANGUAGES, resolveLanguage } from './languages';

export const MAX_HIGHLIGHTED = 60_000;

export interface TokenRange {
  from: number;
  to: number;
  className: string;
}

export interface Highlighting {
  ranges: TokenRange[];
  /** Grammars to load before the result is final; empty when it is. */
  waitingFor: string[];
}

const highlighter = hljs.newInstance();
const registered = new Set<string>();
const loading = new Map<string, Promise<boolean>>();

export const PRELOADED_GRAMMARS = [...new Set(LANGUAGES.filter((language) => language.tier === 'preloaded').map((language) => language.grammar))];
const GRAMMAR_NAMES = new Set(LANGUAGES.map((language) => language.grammar));

export const isRegistered = (grammar: string): boolean => registered.has(grammar);

/** Loads and registers a grammar; false when it could not be loaded (a later call tries again). */
export function loadGrammar(grammar: string): Promise<boolean> {
  if (registered.has(grammar)) return Promise.resolve(true);
  const pending = loading.get(grammar);
  if (pending) return pending;
  const loader = GRAMMAR_LOADERS[grammar];
  if (!loader) return Promise.resolve(false);
  const load = loader()
    .then((module) => {
      highlighter.registerLanguage(grammar, module.default);
      registered.add(grammar);
      return true;
    })
    .catch(() => false)
    .finally(() => loading.delete(grammar));
  loading.set(grammar, load);
  return load;
}

/** A token's scope as class names; only scopes made of plain words, and only table grammars as languages. */
export function scopeClasses(scope: string): string | null {
  if (scope.startsWith('language:')) {
    const name = scope.slice('language:'.length);
    return GRAMMAR_NAMES.has(name) ? 'language-' + name : null;
  }
  const pieces = scope.split('.');
  if (!pieces.every((piece) => /^[A-Za-z][A-Za-z0-9_-]*$/.test(piece))) return null;
  return ['hljs-' + pieces[0], ...pieces.slice(1).map((piece, index) => piece + '_'.repeat(index + 1))].join(' ');
}

interface TreeNode {
  scope?: string;
  children: (TreeNode | string)[];
}

function rangesOf(root: TreeNode): TokenRange[] {
  const out: TokenRange[] = [];
  let offset = 0;
  const walk = (node: TreeNode | string): void => {
    if (typeof node === 'string') {
      offset += node.length;
      return;
    }
    const from = offset;
    node.children.forEach(walk);
    const className = node.scope ? scopeClasses(node.scope) : null;
    if (className && offset > from) out.push({ from, to: offset, className });
  };
  walk(root);
  return out.sort((a, b) => a.from - b.from || b.to - a.to);
}

function run(text: string, grammar: string | null): TokenRange[] {
  const result = grammar
    ? highlighter.highlight(text, { language: grammar, ignoreIllegals: true })
    : highlighter.highlightAuto(text, PRELOADED_GRAMMARS);
  const emitter = (result as unknown as { _emitter?: { root?: TreeNode } })._emitter;
  return emitter?.root ? rangesOf(emitter.root) : [];
}

const FINAL_NONE: Highlighting = { ranges: [], waitingFor: [] };

/** The highlighting of a code block's text in its stored language. */
export function highlightCode(text: string, language: string | null): Highlighting {
  if (language === null || text === '' || text.length > MAX_HIGHLIGHTED) return FINAL_NONE;
  if (language === AUTO) {
    const missing = PRELOADED_GRAMMARS.filter((grammar) => !registered.has(grammar));
    if (missing.length > 0) return { ranges: [], waitingFor: missing };
    return { ranges: run(text, null), waitingFor: [] };
  }
  const entry = resolveLanguage(language);
  if (!entry) return FINAL_NONE;
  // The preloaded grammars come in together the first time anything is highlighted.
  const missing = [entry.grammar, ...PRELOADED_GRAMMARS].filter((grammar, index, all) => !registered.has(grammar) && all.indexOf(grammar) === index);
  if (!registered.has(entry.grammar)) return { ranges: [], waitingFor: missing };
  return { ranges: run(text, entry.grammar), waitingFor: [] };
}
