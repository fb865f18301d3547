// The order in which a background pass works its documents: the index first (the tree and the encryption flags
// of every other document are in it), then the user documents, then pages and databases in the order a reader meets
// them in the sidebar, so the parts of the tree people look at first are brought up to date first.
import * as Y from 'yjs';
import { parseDocName } from '../model/doc-name';
import { nodesMap } from '../model/node-record';
import { listChildren } from '../documents/tree-queries';

export interface PassPhases {
  first: string[];
  second: string[];
  /** Left out of the pass: they sync through their sealed form. */
  sealed: string[];
}

/** Node ids in page tree order: depth first from the root, then the nodes the walk does not reach. */
export function treeOrder(index: Y.Doc | null): Map<string, number> {
  const order = new Map<string, number>();
  if (!index) return order;
  const walk = (parentId: string | null) => {
    for (const child of listChildren(index, parentId)) {
      if (order.has(child.id)) continue;
      order.set(child.id, order.size);
      walk(child.id);
    }
  };
  walk(null);
  for (const id of nodesMap(index).keys()) if (!order.has(id)) order.set(id, order.size);
  return order;
}

function idOf(name: string): string | null {
  try {
    const parsed = parseDocName(name);
    return 'id' in parsed ? parsed.id : null;
  } catch {
    return null;
  }
}

function kindOf(name: string): string | null {
  try {
    return parseDocName(name).kind;
  } catch {
    return null;
  }
}

export function passPhases(names: Iterable<string>, index: Y.Doc | null, isSealed: (name: string) => boolean = () => false): PassPhases {
  const unique = [...new Set(names)];
  const first = [
    ...unique.filter((name) => kindOf(name) === 'index'),
    ...unique.filter((name) => kindOf(name) === 'user').sort(),
  ];
  const inFirst = new Set(first);
  const rest = unique.filter((name) => !inFirst.has(name));
  const sealed = rest.filter((name) => isSealed(name));
  const inSealed = new Set(sealed);
  const order = treeOrder(index);
  const position = (name: string) => {
    const id = idOf(name);
    return id !== null && order.has(id) ? order.get(id)! : Number.MAX_SAFE_INTEGER;
  };
  const second = rest
    .filter((name) => !inSealed.has(name))
    .sort((a, b) => position(a) - position(b) || (a < b ? -1 : a > b ? 1 : 0));
  return { first, second, sealed };
}
