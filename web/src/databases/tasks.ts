// Task stages: which property says a row is to do, in progress or done, and the start and done times that follow it.
import type { DbMap, PropertyRecord, RowRecord, StatusGroup } from './layout';

export type TaskStage = StatusGroup;

/** The meta `taskProp` when it names a status or checkbox, else the first status, else the first checkbox. */
export function taskProperty(properties: readonly PropertyRecord[], pinned?: string): PropertyRecord | undefined {
  const isTask = (property: PropertyRecord) => property.type === 'status' || property.type === 'checkbox';
  const chosen = pinned === undefined ? undefined : properties.find((property) => property.id === pinned);
  if (chosen && isTask(chosen)) return chosen;
  return (
    properties.find((property) => property.type === 'status') ??
    properties.find((property) => property.type === 'checkbox')
  );
}

/** The stage a task cell value means. */
export function stageOfValue(task: PropertyRecord, value: unknown): TaskStage {
  if (task.type === 'checkbox') return value === true ? 'done' : 'todo';
  const option = task.options.find((candidate) => candidate.id === value);
  return option?.group ?? 'todo';
}

export function stageOf(task: PropertyRecord, row: RowRecord): TaskStage {
  return stageOfValue(task, row.cells[task.id]);
}

/** The times a row shows: done only at "done", started only past "todo" (a status's done time standing in). */
export function taskTimes(task: PropertyRecord | undefined, row: RowRecord): { startedAt?: number; doneAt?: number } {
  if (!task) return {};
  const stage = stageOf(task, row);
  const times: { startedAt?: number; doneAt?: number } = {};
  if (stage === 'done' && row.doneAt !== undefined) times.doneAt = row.doneAt;
  if (stage !== 'todo') {
    const started = row.startedAt ?? (task.type === 'status' ? row.doneAt : undefined);
    if (started !== undefined) times.startedAt = started;
  }
  return times;
}

/** Writes the row map's task times for a stage change; an unchanged stage changes nothing. */
export function applyStageChange(map: DbMap, from: TaskStage, to: TaskStage, now: number): void {
  if (from === to) return;
  if (to === 'todo') {
    map.delete('startedAt');
    map.delete('doneAt');
  } else if (to === 'in_progress') {
    if (from === 'todo' || typeof map.get('startedAt') !== 'number') map.set('startedAt', now);
    map.delete('doneAt');
  } else {
    map.set('doneAt', now);
  }
}
