import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { collectTargets } from './targets';
import { addNode } from './testing/crypt-world';

// root ─┬ sub (─ subsub)      plain pages
//       ├ locked              encrypted page
//       ├ binned              trashed page
//       ├ db ─┬ row           database with a plain row,
//       │     ├ sealedRow     an encrypted row
//       │     └ binnedRow     and a trashed one
//       └ folder ─ inFolder
function tree(): Y.Doc {
  const index = new Y.Doc();
  addNode(index, 'root');
  addNode(index, 'sub', { parentId: 'root' });
  addNode(index, 'subsub', { parentId: 'sub' });
  addNode(index, 'locked', { parentId: 'root', encrypted: true });
  addNode(index, 'binned', { parentId: 'root', trashed: true });
  addNode(index, 'db', { parentId: 'root', kind: 'database' });
  addNode(index, 'row', { parentId: 'db' });
  addNode(index, 'sealedRow', { parentId: 'db', encrypted: true });
  addNode(index, 'binnedRow', { parentId: 'db', trashed: true });
  addNode(index, 'folder', { parentId: 'root', kind: 'folder' });
  addNode(index, 'inFolder', { parentId: 'folder' });
  return index;
}

describe('the documents an encryption covers', () => {
  it.each([
    ['a page alone', 'root', false, false, ['root'], 4, 1, 1],
    ['a page with its children', 'root', false, true, ['root', 'sub', 'subsub', 'db', 'row', 'inFolder'], 4, 1, 1],
    ['a database, rows always included', 'db', false, false, ['db', 'row'], 0, 1, 0],
    ['decrypting a plain page\'s encrypted insides', 'root', true, true, ['locked', 'sealedRow'], 1, 1, 0],
    ['decrypting a plain page alone', 'root', true, false, [], 1, 1, 0],
    ['a folder', 'folder', false, true, [], 0, 0, 0],
    ['a missing node', 'nowhere', false, true, [], 0, 0, 0],
  ])('%s', (_label, nodeId, encrypted, withChildren, ids, subPages, rows, databases) => {
    const found = collectTargets(tree(), nodeId, { encrypted, withChildren });
    expect([...found.ids].sort()).toEqual([...ids].sort());
    expect({ subPages: found.subPages, rows: found.rows, databases: found.databases }).toEqual({ subPages, rows, databases });
    expect(found.targets.filter((target) => target.kind === 'db').map((target) => target.id)).toEqual(ids.includes('db') ? ['db'] : []);
  });
});
