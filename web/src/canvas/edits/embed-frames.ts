// Showing canvas frames in the page body: one canvasFrame block per frame, written into the page's own fragment.
import * as Y from 'yjs';
import { newId } from '../../model/new-id';
import { PAGE_FRAGMENT } from '../../model/fragment';
import type { FrameElement } from '../element';
import { ORIGIN_CANVAS } from '../names';
import { storedElement } from './stored-fields';

export interface EmbedPlace {
  /** "start", a block id to follow, or nothing for the end of the page. */
  after?: string;
  caption?: string;
}

function frameBlock(frameId: string, pageId: string, title: string, caption: string): { id: string; element: Y.XmlElement } {
  const id = newId();
  const container = new Y.XmlElement('blockContainer');
  container.setAttribute('id', id);
  const block = new Y.XmlElement('canvasFrame');
  block.setAttribute('frameId', frameId);
  block.setAttribute('pageId', pageId);
  block.setAttribute('title', title);
  block.setAttribute('caption', caption);
  container.insert(0, [block]);
  return { id, element: container };
}

/** The container with the block id, lifted out of a column layout (a frame may not sit in a column). */
function findContainer(parent: Y.XmlFragment | Y.XmlElement, blockId: string, layout: Y.XmlElement | null = null): Y.XmlElement | null {
  for (const child of parent.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    const isContainer = child.nodeName === 'blockContainer';
    const first = isContainer ? child.get(0) : null;
    const isLayout = first instanceof Y.XmlElement && first.nodeName === 'columnList';
    const outer = layout ?? (isLayout ? child : null);
    if (isContainer && child.getAttribute('id') === blockId) return outer ?? child;
    const found = findContainer(child, blockId, outer);
    if (found) return found;
  }
  return null;
}

function topGroup(fragment: Y.XmlFragment, at: 'first' | 'last'): Y.XmlElement {
  const groups = fragment.toArray().filter((node): node is Y.XmlElement => node instanceof Y.XmlElement && node.nodeName === 'blockGroup');
  const group = at === 'first' ? groups[0] : groups[groups.length - 1];
  if (group) return group;
  const created = new Y.XmlElement('blockGroup');
  fragment.insert(at === 'first' ? 0 : fragment.length, [created]);
  return created;
}

/** Inserts a block per valid frame; returns the new block ids in order. */
export function embedFramesInPage(doc: Y.Doc, frameIds: readonly string[], pageId: string, place: EmbedPlace = {}): string[] {
  const frames = frameIds
    .map((id) => storedElement(doc, id)?.element)
    .filter((element): element is FrameElement => element?.type === 'frame');
  if (frames.length === 0) return [];
  const blocks = frames.map((frame) => frameBlock(frame.id, pageId, frame.title, place.caption ?? ''));
  doc.transact(() => {
    const fragment = doc.getXmlFragment(PAGE_FRAGMENT);
    const anchor = place.after && place.after !== 'start' ? findContainer(fragment, place.after) : null;
    const elements = blocks.map((block) => block.element);
    if (anchor && anchor.parent instanceof Y.XmlElement) {
      const group = anchor.parent;
      group.insert(group.toArray().indexOf(anchor) + 1, elements);
    } else if (place.after === 'start') {
      topGroup(fragment, 'first').insert(0, elements);
    } else {
      const group = topGroup(fragment, 'last');
      group.insert(group.length, elements);
    }
  }, ORIGIN_CANVAS);
  return blocks.map((block) => block.id);
}
