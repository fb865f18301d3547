// File references inside a document's content. A plain reference is "blob:" + hash not preceded by "e"; a sealed
// one is "eblob:" + hash. References can sit anywhere in a text (an attribute, a link, a paragraph), so they are
// found and rewritten inside texts, not only in texts that are one.
import * as Y from 'yjs';

const PLAIN_REF = /(?<!e)blob:([0-9a-f]{64})/g;
const SEALED_REF = /eblob:([0-9a-f]{64})/g;

const latin1 = new TextDecoder('latin1');

function refsIn(text: string, pattern: RegExp, found: Set<string>): Set<string> {
  for (const match of text.matchAll(pattern)) found.add(match[1]);
  return found;
}

/** Hashes of the plain references in a document's state. */
export const plainRefsOf = (update: Uint8Array): Set<string> => refsIn(latin1.decode(update), PLAIN_REF, new Set());
/** Hashes of the sealed references in a document's state. */
export const sealedRefsOf = (update: Uint8Array): Set<string> => refsIn(latin1.decode(update), SEALED_REF, new Set());

/** Plain references whose hash is in the map become sealed ones to the mapped hash. */
export const sealRefs = (hashes: ReadonlyMap<string, string>) => (text: string) =>
  text.replace(PLAIN_REF, (whole, hash: string) => (hashes.has(hash) ? 'eblob:' + hashes.get(hash) : whole));

/** Sealed references whose hash is in the map become plain ones to the mapped hash. */
export const openRefs = (hashes: ReadonlyMap<string, string>) => (text: string) =>
  text.replace(SEALED_REF, (whole, hash: string) => (hashes.has(hash) ? 'blob:' + hashes.get(hash) : whole));

type Rewrite = (text: string) => string;

function rewriteValue(value: unknown, rewrite: Rewrite): unknown {
  if (typeof value === 'string') return rewrite(value);
  if (Array.isArray(value)) {
    const next = value.map((item) => rewriteValue(item, rewrite));
    return next.some((item, i) => item !== value[i]) ? next : value;
  }
  if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    let changed = false;
    const next: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      next[key] = rewriteValue(item, rewrite);
      if (next[key] !== item) changed = true;
    }
    return changed ? next : value;
  }
  return value;
}

function rewriteAttributes(type: Y.XmlElement | Y.XmlText, rewrite: Rewrite): void {
  for (const [key, value] of Object.entries(type.getAttributes() as Record<string, unknown>)) {
    const next = rewriteValue(value, rewrite);
    if (next !== value) type.setAttribute(key, next as string);
  }
}

function rewriteText(text: Y.Text, rewrite: Rewrite): void {
  let index = 0;
  for (const op of text.toDelta() as { insert: unknown; attributes?: Record<string, unknown> }[]) {
    const length = typeof op.insert === 'string' ? op.insert.length : 1;
    const attributes = op.attributes ? (rewriteValue(op.attributes, rewrite) as Record<string, unknown>) : undefined;
    if (typeof op.insert === 'string') {
      const next = rewrite(op.insert);
      if (next !== op.insert) {
        text.delete(index, length);
        text.insert(index, next, attributes ?? {});
        index += next.length;
        continue;
      }
    }
    if (attributes && attributes !== op.attributes) text.format(index, length, attributes);
    index += length;
  }
  if (text instanceof Y.XmlText) rewriteAttributes(text, rewrite);
}

function rewriteType(type: unknown, rewrite: Rewrite): void {
  if (type instanceof Y.Text) return rewriteText(type, rewrite);
  if (type instanceof Y.Map) {
    for (const [key, value] of [...type.entries()]) {
      if (value instanceof Y.AbstractType) rewriteType(value, rewrite);
      else {
        const next = rewriteValue(value, rewrite);
        if (next !== value) type.set(key, next);
      }
    }
    return;
  }
  if (type instanceof Y.Array) {
    type.toArray().forEach((value, i) => {
      if (value instanceof Y.AbstractType) return rewriteType(value, rewrite);
      const next = rewriteValue(value, rewrite);
      if (next === value) return;
      type.delete(i, 1);
      type.insert(i, [next]);
    });
    return;
  }
  if (type instanceof Y.XmlElement) rewriteAttributes(type, rewrite);
  if (type instanceof Y.XmlFragment || type instanceof Y.XmlElement) type.toArray().forEach((child) => rewriteType(child, rewrite));
}

interface Internals {
  _start: { countable: boolean; deleted: boolean; content: unknown; right: Internals['_start'] } | null;
  _map: Map<string, unknown>;
}

/** A root as its own kind: roots read from an update are untyped until someone asks for them. */
function typedRoot(doc: Y.Doc, name: string, type: object): unknown {
  if (type.constructor !== Y.AbstractType) return type;
  const raw = type as unknown as Internals;
  if (raw._map.size > 0) return doc.getMap(name);
  let item = raw._start;
  while (item && (item.deleted || !item.countable)) item = item.right;
  if (!item) return null;
  const content = item.content;
  if (content instanceof Y.ContentString || content instanceof Y.ContentFormat || content instanceof Y.ContentEmbed) return doc.getText(name);
  if (content instanceof Y.ContentType && (content.type instanceof Y.XmlElement || content.type instanceof Y.XmlText)) return doc.getXmlFragment(name);
  return doc.getArray(name);
}

/** Rewrites every text of the document, in attributes and values of every shared type, in one transaction. */
export function rewriteRefs(doc: Y.Doc, rewrite: Rewrite, origin: unknown = null): void {
  doc.transact(() => {
    for (const [name, type] of [...doc.share]) rewriteType(typedRoot(doc, name, type), rewrite);
  }, origin);
}
