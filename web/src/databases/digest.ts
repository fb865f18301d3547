// The daily-tasks digest: for one day, what was finished or started since the last active day, and per database
// the tasks still open or done that day.
import type { ColorName } from '../editor/schema/colors';
import { addDays, dayInZone } from './dates';
import { filterTest } from './filters';
import { titleProperty, type RowRecord } from './layout';
import type { QueryContext } from './query-context';
import type { DatabaseSnapshot } from './snapshot';
import { sortRows } from './sorts';
import { stageOf, taskProperty, taskTimes, type TaskStage } from './tasks';
import type { ViewRecord } from './views';

export const DIGEST_SECTION_LIMIT = 100;
const LOOK_BACK_DAYS = 14;

export interface DigestSource {
  dbId: string;
  snapshot: DatabaseSnapshot;
  view?: ViewRecord;
}

export interface DigestTask {
  dbId: string;
  rowId: string;
  title: string;
  icon?: string;
  stage: TaskStage;
  option?: { id: string; name: string; color: ColorName };
  startedAt?: number;
  doneAt?: number;
  started: boolean;
  startDay?: string;
  doneDay?: string;
}

export interface DigestLists {
  completed: DigestTask[];
  started: DigestTask[];
}

export interface DigestSection {
  dbId: string;
  tasks: DigestTask[];
  hidden: number;
}

export interface DailyDigest {
  since: string | null;
  yesterday: DigestLists;
  thisDay?: DigestLists;
  sections?: DigestSection[];
}

interface Pooled {
  task: DigestTask;
  source: number;
  position: number;
}

const STAGE_RANK: Record<TaskStage, number> = { in_progress: 0, todo: 1, done: 2 };

function lists(pool: readonly Pooled[], from: string, to: string): DigestLists {
  const inSpan = (day: string | undefined) => day !== undefined && day >= from && day < to;
  const tie = (a: Pooled, b: Pooled) => a.source - b.source || a.position - b.position;
  const completed = pool.filter((item) => inSpan(item.task.doneDay));
  const started = pool.filter((item) => !completed.includes(item) && inSpan(item.task.startDay));
  completed.sort((a, b) => a.task.doneAt! - b.task.doneAt! || tie(a, b));
  started.sort((a, b) => a.task.startedAt! - b.task.startedAt! || tie(a, b));
  return { completed: completed.map((item) => item.task), started: started.map((item) => item.task) };
}

export function dailyTasksDigest(
  day: string,
  today: string,
  since: string | undefined,
  sources: readonly DigestSource[],
  expanded: ReadonlySet<string>,
  context: QueryContext,
): DailyDigest {
  const pool: Pooled[] = [];
  const live: Array<{ source: DigestSource; rows: RowRecord[]; tasks: Map<string, DigestTask> }> = [];
  sources.forEach((source, sourceIndex) => {
    const { snapshot, view } = source;
    const task = taskProperty(snapshot.properties, snapshot.taskPropId);
    if (!task) return;
    const titleId = titleProperty(snapshot.properties)?.id;
    const rows = [...snapshot.rows.values()].filter((row) => row.trashedAt === undefined);
    sortRows(rows, undefined, snapshot.properties, undefined, context, task);
    const filter = view?.filter;
    const todayTest = filterTest(filter, snapshot.properties, context, task);
    const rest = filter
      ? { ...filter, conditions: filter.conditions.filter((condition) => condition.propId !== task.id) }
      : undefined;
    const poolTest =
      rest && rest.conditions.length > 0 ? filterTest(rest, snapshot.properties, context, task) : () => true;
    const tasks = new Map<string, DigestTask>();
    const describe = (row: RowRecord): DigestTask => {
      const times = taskTimes(task, row);
      const made: DigestTask = {
        dbId: source.dbId,
        rowId: row.id,
        title: titleId ? String(row.cells[titleId] ?? '') : '',
        stage: stageOf(task, row),
        started: row.startedAt !== undefined,
      };
      if (row.icon) made.icon = row.icon;
      const option =
        task.type === 'status' ? task.options.find((candidate) => candidate.id === row.cells[task.id]) : undefined;
      if (option) made.option = { id: option.id, name: option.name, color: option.color };
      if (times.startedAt !== undefined) {
        made.startedAt = times.startedAt;
        made.startDay = dayInZone(times.startedAt, context.timeZone);
      }
      if (times.doneAt !== undefined) {
        made.doneAt = times.doneAt;
        made.doneDay = dayInZone(times.doneAt, context.timeZone);
      }
      tasks.set(row.id, made);
      return made;
    };
    rows.forEach((row, position) => {
      if (poolTest(row)) pool.push({ task: describe(row), source: sourceIndex, position });
    });
    live.push({ source, rows: rows.filter((row) => todayTest(row)), tasks: new Map([...tasks]) });
    for (const row of live.at(-1)!.rows) if (!tasks.has(row.id)) live.at(-1)!.tasks.set(row.id, describe(row));
  });
  let from = since ?? null;
  if (from === null) {
    const earliest = addDays(day, -LOOK_BACK_DAYS);
    for (const { task } of pool) {
      for (const active of [task.startDay, task.doneDay]) {
        if (active !== undefined && active >= earliest && active < day && (from === null || active > from))
          from = active;
      }
    }
  }
  const digest: DailyDigest = {
    since: from,
    yesterday: from === null ? { completed: [], started: [] } : lists(pool, from, day),
  };
  if (day < today) {
    digest.thisDay = lists(pool, day, addDays(day, 1));
    return digest;
  }
  digest.sections = live.map(({ source, rows, tasks }) => {
    let ordered = rows.filter((row) => {
      const task = tasks.get(row.id)!;
      return task.stage !== 'done' || task.doneDay === day;
    });
    if (source.view?.sorts?.length) {
      const task = taskProperty(source.snapshot.properties, source.snapshot.taskPropId);
      ordered = sortRows([...ordered], source.view.sorts, source.snapshot.properties, source.view, context, task);
      ordered = ordered
        .map((row, i) => ({ row, i }))
        .sort((a, b) => STAGE_RANK[tasks.get(a.row.id)!.stage] - STAGE_RANK[tasks.get(b.row.id)!.stage] || a.i - b.i)
        .map(({ row }) => row);
    } else {
      ordered = ordered
        .map((row, i) => ({ row, i }))
        .sort((a, b) => {
          const x = tasks.get(a.row.id)!;
          const y = tasks.get(b.row.id)!;
          const rank = STAGE_RANK[x.stage] - STAGE_RANK[y.stage];
          if (rank !== 0) return rank;
          if (x.stage === 'done') return (x.doneAt ?? 0) - (y.doneAt ?? 0) || a.i - b.i;
          return a.i - b.i;
        })
        .map(({ row }) => row);
    }
    const all = ordered.map((row) => tasks.get(row.id)!);
    const shown = expanded.has(source.dbId) ? all : all.slice(0, DIGEST_SECTION_LIMIT);
    return { dbId: source.dbId, tasks: shown, hidden: all.length - shown.length };
  });
  return digest;
}
