// A node's icon: its own icon (emoji, icon-set name or uploaded picture) when it has one, else the symbol of its kind.
import { FileText, Folder, PenTool, Table } from 'lucide-react';
import type { NodeRecord } from '../../model/node-record';
import { IconView } from '../../ui/icon-view';

function KindSymbol({ node, size }: { node: Pick<NodeRecord, 'kind' | 'mode'> | undefined; size: number }) {
  if (node?.kind === 'folder') return <Folder size={size} />;
  if (node?.kind === 'database') return <Table size={size} />;
  if (node?.mode === 'canvas') return <PenTool size={size} />;
  return <FileText size={size} />;
}

export function NodeIcon({ node, size = 16 }: { node: Pick<NodeRecord, 'kind' | 'icon' | 'mode'> | undefined; size?: number }) {
  return <IconView value={node?.icon} size={size} fallback={<KindSymbol node={node} size={size} />} />;
}
