// The content check of changes arriving in the fragment, run before the editor binding sees them. The binding
// would drop elements it cannot build and refit content that breaks the content rules, and the next local edit
// would then write that loss back; so a change this version cannot hold closes the editor instead, leaving the
// stored content as it is. Only the parts a change touched are looked at: a remote keystroke on a long page costs
// the size of its paragraph, not of the page.

import type { NodeType, Schema } from '@tiptap/pm/model';
import { ySyncPluginKey } from 'y-prosemirror';
import * as Y from 'yjs';
import { markNameOfKey } from '../../model/fragment';

function marksAllowed(text: Y.XmlText, parent: NodeType, schema: Schema): boolean {
  for (const op of text.toDelta() as { attributes?: Record<string, unknown> }[]) {
    for (const key of Object.keys(op.attributes ?? {})) {
      const mark = schema.marks[markNameOfKey(key)];
      if (!mark || !parent.allowsMarkType(mark)) return false;
    }
  }
  return true;
}

/** Whether the element's children follow its type's content rule; `deep` checks the whole subtree too. */
export function isValidElement(element: Y.XmlElement | Y.XmlFragment, schema: Schema, deep: boolean): boolean {
  const type = element instanceof Y.XmlElement ? schema.nodes[element.nodeName] : schema.topNodeType;
  if (!type) return false;
  let match = type.contentMatch;
  for (const child of element.toArray()) {
    if (child instanceof Y.XmlText) {
      if (child.length === 0) continue;
      const next = match.matchType(schema.nodes.text);
      if (!next || !marksAllowed(child, type, schema)) return false;
      match = next;
    } else if (child instanceof Y.XmlElement) {
      const childType = schema.nodes[child.nodeName];
      const next = childType && match.matchType(childType);
      if (!next) return false;
      match = next;
      if (deep && !isValidElement(child, schema, true)) return false;
    } else {
      return false;
    }
  }
  // An empty fragment is seeded before the first edit; until then it is no fault.
  return match.validEnd || (element instanceof Y.XmlFragment && !(element instanceof Y.XmlElement) && element.length === 0);
}

function eventIsValid(event: Y.YEvent<Y.AbstractType<unknown>>, schema: Schema): boolean {
  const target = event.target;
  if (target instanceof Y.XmlText) {
    const parent = target.parent;
    const parentType = parent instanceof Y.XmlElement ? schema.nodes[parent.nodeName] : null;
    return parentType ? marksAllowed(target, parentType, schema) : false;
  }
  if (!(target instanceof Y.XmlElement || target instanceof Y.XmlFragment)) return true;
  if (!isValidElement(target, schema, false)) return false;
  for (const item of event.changes.added) {
    const content = item.content;
    if (content instanceof Y.ContentType && content.type instanceof Y.XmlElement && !isValidElement(content.type, schema, true)) {
      return false;
    }
  }
  return true;
}

/**
 * Calls `onInvalid` (once) when a change leaves the fragment with content this version cannot hold. Register it
 * before the binding observes the fragment: Yjs calls observers in the order they were added. The binding's own
 * writes are not looked at: they come from this editor's document, which the schema built, and checking a long
 * paste's blocks again (and the page's block group, once for each step) cost as much as writing them.
 */
export function watchFragment(fragment: Y.XmlFragment, schema: Schema, onInvalid: () => void): () => void {
  let told = false;
  const observer = (events: Y.YEvent<Y.AbstractType<unknown>>[], transaction: Y.Transaction): void => {
    if (told || transaction.origin === ySyncPluginKey) return;
    if (events.every((event) => eventIsValid(event, schema))) return;
    told = true;
    onInvalid();
  };
  fragment.observeDeep(observer);
  return () => fragment.unobserveDeep(observer);
}
