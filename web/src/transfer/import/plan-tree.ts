// Placing planned pages and databases in folders by their paths: a path folder named like a page (its file without
// the extension), a database or a row page is that node, so sub-pages sit under it; any other folder becomes a
// folder node once per path. Then parents are ordered before their children.
import { dirOf, fileNameOf } from './import-paths';
import type { PlanNode } from './plan';

export class PlanTree {
  /** Folder path (lower case) -> the key of the node that stands for it. */
  private readonly owners = new Map<string, string>();
  private readonly folders: PlanNode[] = [];
  private readonly rowOwners = new Map<string, string>();

  /** Makes the node stand for the folder at `path` (a page's file without extension, a database's folder). */
  own(path: string, key: string): void {
    if (!this.owners.has(path.toLowerCase())) this.owners.set(path.toLowerCase(), key);
  }

  /** A row page owns its folder too; its children go under the row, which belongs to `databaseKey`. */
  ownByRow(path: string, rowKey: string, databaseKey: string): void {
    this.own(path, rowKey);
    this.rowOwners.set(rowKey, databaseKey);
  }

  /** The parent key for a node in folder `dir`; folder nodes made as needed. */
  parentFor(dir: string, folderTitle: (path: string) => string = (path) => fileNameOf(path) || 'Folder'): string | undefined {
    if (!dir) return undefined;
    const owner = this.owners.get(dir.toLowerCase());
    if (owner) return owner;
    const key = `folder:${dir}`;
    const parentKey = this.parentFor(dirOf(dir), folderTitle);
    const folder: PlanNode = { kind: 'folder', key, title: folderTitle(dir), sourcePath: dir };
    if (parentKey) folder.parentKey = parentKey;
    this.folders.push(folder);
    this.owners.set(dir.toLowerCase(), key);
    return key;
  }

  /** Parents first, plan order kept otherwise; a row's page children come after its database. */
  order(nodes: readonly PlanNode[]): PlanNode[] {
    const all = [...this.folders, ...nodes];
    const byKey = new Map(all.map((node) => [node.key, node]));
    const out: PlanNode[] = [];
    const placed = new Set<string>();
    const visiting = new Set<string>();
    const place = (node: PlanNode) => {
      if (placed.has(node.key) || visiting.has(node.key)) return;
      visiting.add(node.key);
      const parent = node.parentKey ? (byKey.get(node.parentKey) ?? byKey.get(this.rowOwners.get(node.parentKey) ?? '')) : undefined;
      if (parent) place(parent);
      visiting.delete(node.key);
      placed.add(node.key);
      out.push(node);
    };
    for (const node of nodes) place(node);
    for (const folder of this.folders) place(folder);
    return out;
  }
}
