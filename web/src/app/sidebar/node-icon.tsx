// A node's icon: its own emoji when it has one, else the symbol of its kind.
import { FileText, Folder, PenTool, Table } from 'lucide-react';
import type { NodeRecord } from '../../model/node-record';

export function NodeIcon({ node, size = 16 }: { node: Pick<NodeRecord, 'kind' | 'icon' | 'mode'> | undefined; size?: number }) {
  if (node?.icon && !node.icon.includes(':')) return <span style={{ fontSize: size - 2, lineHeight: 1 }}>{node.icon}</span>;
  if (node?.kind === 'folder') return <Folder size={size} />;
  if (node?.kind === 'database') return <Table size={size} />;
  if (node?.mode === 'canvas') return <PenTool size={size} />;
  return <FileText size={size} />;
}
