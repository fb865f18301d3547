// The rows a panel steps through: the view's rows in list order, each once (a row under two person groups counts at
// its first place).
import type { QueryResult } from '../../query';

export function viewRowOrder(result: QueryResult): string[] {
  if (!result.groups) return [...result.rows];
  return [...new Set(result.groups.flatMap((group) => group.rowIds))];
}

/** The row before or after, or null at either end (nothing wraps). */
export function stepRow(order: readonly string[], rowId: string, by: -1 | 1): string | null {
  const at = order.indexOf(rowId);
  if (at < 0) return null;
  return order[at + by] ?? null;
}
