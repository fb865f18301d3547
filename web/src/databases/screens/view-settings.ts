// A view's filter, sorts and grouping as the toolbar changes them: stored through the actions while the database
// may be changed, kept on this screen only (never written) while it is read-only.
import type { ViewFilter, ViewGroupBy, ViewRecord, ViewSort } from '../views';
import { useDatabase } from './database-context';

export interface ViewSettings {
  setFilter(filter: ViewFilter | null): void;
  setSorts(sorts: ViewSort[]): void;
  setGroupBy(groupBy: ViewGroupBy | null): void;
}

export function useViewSettings(view: ViewRecord): ViewSettings {
  const { actions, readOnly, localEdits } = useDatabase();
  if (readOnly) {
    return {
      setFilter: (filter) => localEdits.set(view.id, { filter: filter && filter.conditions.length > 0 ? filter : null }),
      setSorts: (sorts) => localEdits.set(view.id, { sorts }),
      setGroupBy: (groupBy) => localEdits.set(view.id, { groupBy }),
    };
  }
  return {
    setFilter: (filter) => void actions.setFilter(view.id, filter && filter.conditions.length > 0 ? filter : null),
    setSorts: (sorts) => void actions.setSorts(view.id, sorts),
    setGroupBy: (groupBy) => void actions.setGroupBy(view.id, groupBy),
  };
}
