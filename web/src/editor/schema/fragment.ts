// The page's content as stored in its collaborative document (the form is described in model/fragment.ts), read
// into and written from ProseMirror nodes of the page schema.
//
// Reading here never writes: the editor binding deletes what it cannot build, so content of a newer version is
// found first (`findUnknownContent`) and the page is then left alone.

import type { Mark, Node as PMNode, Schema } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { markNameOfKey, PAGE_FRAGMENT, readStoredForm, type StoredFormReader } from '../../model/fragment';
import { container, emptyParagraph, group } from './builders';
import { pageSchema } from './schema';

export const NEWER_VERSION_TITLE = 'This page needs a newer Norvane';
export const NEWER_VERSION_BODY = "It contains content this version can't show. Nothing was changed.";

export function pageFragment(doc: Y.Doc): Y.XmlFragment {
  return doc.getXmlFragment(PAGE_FRAGMENT);
}

export interface UnknownContent {
  /** Element names that are not node types of this schema. */
  nodes: string[];
  /** Formatting keys that are not marks of this schema. */
  marks: string[];
}

class UnknownCollector {
  readonly nodes = new Set<string>();
  readonly marks = new Set<string>();
  constructor(private readonly schema: Schema) {}

  visit(type: unknown): void {
    if (type instanceof Y.XmlElement) {
      if (!(type.nodeName in this.schema.nodes)) this.nodes.add(type.nodeName);
      this.visitChildren(type);
    } else if (type instanceof Y.XmlText) {
      this.visitText(type);
    } else if (type instanceof Y.XmlFragment) {
      this.visitChildren(type);
    } else if (type instanceof Y.AbstractType) {
      this.nodes.add(type.constructor.name);
    }
  }

  visitChildren(type: Y.XmlElement | Y.XmlFragment): void {
    for (const child of type.toArray()) this.visit(child);
  }

  visitText(text: Y.XmlText): void {
    for (const op of text.toDelta() as { attributes?: Record<string, unknown> }[]) {
      for (const key of Object.keys(op.attributes ?? {})) {
        if (!(markNameOfKey(key) in this.schema.marks)) this.marks.add(key);
      }
    }
  }

  result(): UnknownContent | null {
    return this.nodes.size === 0 && this.marks.size === 0 ? null : { nodes: [...this.nodes], marks: [...this.marks] };
  }
}

/** Names in the fragment that this version does not know; null when there are none. */
export function findUnknownContent(fragment: Y.XmlFragment, schema: Schema = pageSchema): UnknownContent | null {
  const collector = new UnknownCollector(schema);
  collector.visit(fragment);
  return collector.result();
}

export function needsNewerVersion(fragment: Y.XmlFragment, schema: Schema = pageSchema): boolean {
  return findUnknownContent(fragment, schema) !== null;
}

/**
 * Calls `onUnknown` whenever a change brings unknown content into the fragment. Register this before the
 * editor binding observes the fragment: Yjs calls observers in the order they were added, so the editor can be
 * destroyed before the binding would delete what it cannot build. Only what each change added is looked at, so
 * the cost follows the change, not the page. Returns the function that stops watching.
 */
export function watchForUnknownContent(
  fragment: Y.XmlFragment,
  onUnknown: (found: UnknownContent) => void,
  schema: Schema = pageSchema,
): () => void {
  const observer = (events: Y.YEvent<Y.AbstractType<unknown>>[]): void => {
    const collector = new UnknownCollector(schema);
    for (const event of events) {
      if (event.target instanceof Y.XmlText) {
        collector.visitText(event.target);
        continue;
      }
      for (const item of event.changes.added) {
        if (item.content instanceof Y.ContentType) collector.visit(item.content.type);
      }
    }
    const found = collector.result();
    if (found) onUnknown(found);
  };
  fragment.observeDeep(observer);
  return () => fragment.unobserveDeep(observer);
}

function marksOf(attributes: Record<string, unknown> | undefined, schema: Schema): Mark[] {
  let marks: readonly Mark[] = [];
  for (const [key, value] of Object.entries(attributes ?? {})) {
    const type = schema.marks[markNameOfKey(key)];
    // addToSet keeps the set in schema order, as ProseMirror expects.
    if (type) marks = type.create((value ?? {}) as Record<string, unknown>).addToSet(marks);
  }
  return [...marks];
}

/** Builds nodes of the schema; elements it does not know are skipped with their content. */
function schemaReader(schema: Schema): StoredFormReader<PMNode> {
  return {
    element(name, attributes, children) {
      const type = schema.nodes[name];
      return type ? settle(type.create(attributes, children())) : [];
    },
    text: (text, formatting) => (text === '' ? [] : [schema.text(text, marksOf(formatting, schema))]),
  };
}

/**
 * Keeps the read tree walkable when parts were skipped: a container whose block was unknown gives way to its
 * child blocks, and a group left with no containers goes.
 */
function settle(node: PMNode): PMNode[] {
  if (node.type.name === 'blockContainer') {
    const first = node.firstChild;
    if (first && first.type.spec.group === 'blockContent') return [node];
    const group = node.childCount > 0 && node.lastChild!.type.name === 'blockGroup' ? node.lastChild! : null;
    const out: PMNode[] = [];
    group?.forEach((child) => out.push(child));
    return out;
  }
  if (node.type.name === 'blockGroup' && node.childCount === 0) return [];
  return [node];
}

/**
 * The fragment as a ProseMirror document, without changing it. Unknown elements and marks are skipped, so
 * readers such as the search indexer see what this version knows. The result is not checked against the
 * content rules; an empty fragment gives a document with no groups.
 */
export function readFragment(fragment: Y.XmlFragment, schema: Schema = pageSchema): PMNode {
  return schema.topNodeType.create(null, readStoredForm(fragment, schemaReader(schema)));
}

export function readPage(doc: Y.Doc): PMNode {
  return readFragment(pageFragment(doc));
}

/** A node as a new XML element, ready to insert into the stored form. */
export function writeNode(node: PMNode): Y.XmlElement {
  const element = new Y.XmlElement(node.type.name);
  for (const [key, value] of Object.entries(node.attrs)) {
    if (value !== null && value !== undefined) element.setAttribute(key, value as string);
  }
  element.insert(0, writeChildren(node));
  return element;
}

/** A node's children in stored form: runs of marked text as one text, atoms and blocks as elements. */
export function writeChildren(node: PMNode): (Y.XmlElement | Y.XmlText)[] {
  const out: (Y.XmlElement | Y.XmlText)[] = [];
  let text: Y.XmlText | null = null;
  // A text not yet in a document reports length 0, so the insert offset is counted here.
  let offset = 0;
  node.forEach((child) => {
    if (child.isText) {
      if (!text) {
        text = new Y.XmlText();
        offset = 0;
        out.push(text);
      }
      const attributes: Record<string, unknown> = {};
      for (const mark of child.marks) attributes[mark.type.name] = mark.attrs;
      text.insert(offset, child.text ?? '', attributes);
      offset += child.text?.length ?? 0;
    } else {
      text = null;
      out.push(writeNode(child));
    }
  });
  return out;
}

/** Replaces the fragment's content with the document, in one transaction with the given origin. */
export function writeFragment(fragment: Y.XmlFragment, doc: PMNode, origin: unknown = 'local'): void {
  const write = (): void => {
    if (fragment.length > 0) fragment.delete(0, fragment.length);
    fragment.insert(0, writeChildren(doc));
  };
  if (fragment.doc) fragment.doc.transact(write, origin);
  else write();
}

/** Seeds an empty fragment with one group holding one empty paragraph, before the first edit. */
export function seedFragment(fragment: Y.XmlFragment): boolean {
  if (fragment.length > 0) return false;
  const seed = pageSchema.nodes.doc.create(null, group([container(emptyParagraph())]));
  writeFragment(fragment, seed, 'editor-seed');
  return true;
}
