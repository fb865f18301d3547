// Copying a page as a template: fresh block ids, "{{date}}" filled in with the day, and optionally without the
// page's inline databases (a database belongs to one page; a copy would show the same rows twice).

import { Fragment, type Node as PMNode } from '@tiptap/pm/model';
import * as Y from 'yjs';
import { normalizeLayouts } from '../convert/mdast-to-blocks';
import { container, emptyParagraph, readPage } from '../schema';
import { newId } from '../../model/new-id';
import { isEmptyPage } from './page-content';

export const DATE_PLACEHOLDER = '{{date}}';

export interface TemplateCopyOptions {
  /** The day as YYYY-MM-DD. */
  today: string;
  stripDatabases?: boolean;
}

export interface TemplateCopy {
  doc: PMNode;
  strippedDatabases: number;
}

class Copier {
  stripped = 0;
  constructor(private readonly options: TemplateCopyOptions) {}

  /** Text runs get the day; code marks and code blocks keep the placeholder as written. */
  private inline(node: PMNode): PMNode {
    if (node.isText) {
      const text = node.text ?? '';
      if (!text.includes(DATE_PLACEHOLDER) || node.marks.some((mark) => mark.type.spec.code)) return node;
      return node.type.schema.text(text.split(DATE_PLACEHOLDER).join(this.options.today), node.marks);
    }
    if (node.type.spec.code || node.isLeaf) return node;
    const children: PMNode[] = [];
    node.forEach((child) => void children.push(this.inline(child)));
    return node.copy(Fragment.from(children));
  }

  /** The container copied with a new id, or null when it is a stripped database. */
  private container(node: PMNode): PMNode | null {
    const block = node.child(0);
    if (this.options.stripDatabases && block.type.name === 'database') {
      this.stripped++;
      return null;
    }
    const content = [this.inline(block)];
    if (node.childCount > 1) {
      const kids = this.containers(node.child(1));
      if (kids.length > 0) content.push(node.child(1).type.create(null, kids));
    }
    return node.type.create({ ...node.attrs, id: newId() }, content);
  }

  private containers(group: PMNode): PMNode[] {
    const out: PMNode[] = [];
    group.forEach((child) => {
      const copy = this.container(child);
      if (copy) out.push(copy);
    });
    return out;
  }

  doc(doc: PMNode): PMNode {
    const groups: PMNode[] = [];
    doc.forEach((group) => {
      let kids = this.containers(group);
      if (this.stripped > 0) kids = normalizeLayouts(kids);
      groups.push(group.type.create(null, kids.length > 0 ? kids : [container(emptyParagraph())]));
    });
    return doc.type.create(doc.attrs, groups);
  }
}

/** A deep copy of the page's content with new ids and the day in place of "{{date}}". */
export function templateCopy(content: PMNode, options: TemplateCopyOptions): TemplateCopy {
  const copier = new Copier(options);
  const doc = copier.doc(content);
  return { doc, strippedDatabases: copier.stripped };
}

/** The page as a template, or null for an empty page. */
export function templateFromPage(page: Y.Doc, today: string): TemplateCopy | null {
  if (isEmptyPage(page)) return null;
  return templateCopy(readPage(page), { today });
}
