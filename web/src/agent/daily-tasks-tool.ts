// The person's daily tasks as the model reads them: the task databases the person chose (user document), read for
// one day as the daily-tasks block reads them.
import { isRealDay } from '../databases/dates';
import { dailyTasksDigest, type DigestTask } from '../databases/digest';
import { readSnapshot } from '../databases/snapshot';
import { taskProperty } from '../databases/tasks';
import { getNode, isInTrash } from '../documents/tree-queries';
import { getDailyTaskSources } from '../documents/user-doc';
import type { AgentToolContext } from './agent-context';
import { defineTool, refuse, type AgentTool } from './agent-tool';
import { object, text } from './input-schema';
import { titleOf, todayOf, userIdOf } from './workspace-items';

type SkipReason = 'not found' | 'not a database' | 'in the trash' | 'end-to-end encrypted' | 'no status or checkbox property';

const NO_SOURCES_HINT = 'No Daily tasks sources are set. The person chooses task databases in a Daily tasks block.';

function shownTask(task: DigestTask) {
  return { rowId: task.rowId, databaseId: task.dbId, title: task.title || 'Untitled', stage: task.stage, ...(task.option ? { option: task.option.name } : {}) };
}

export function dailyTasksTool(context: AgentToolContext): AgentTool {
  return defineTool<{ day?: string }>({
    name: 'daily_tasks',
    description: 'Read the person\'s daily tasks for a day (YYYY-MM-DD, default today): what was done and started since the last active day, and the open tasks.',
    input: object({ day: text() }),
    async run(input) {
      if (!context.userDoc) refuse('The Daily tasks sources are not available here.');
      const timeZone = context.timeZone ?? 'UTC';
      const today = todayOf(context);
      const day = input.day ?? today;
      if (!isRealDay(day)) refuse('day must be a real date as YYYY-MM-DD, got: ' + day);
      const skipped: { databaseId: string; reason: SkipReason }[] = [];
      const sources = [];
      const held: (() => void)[] = [];
      try {
        for (const source of getDailyTaskSources(context.userDoc)) {
          const node = getNode(context.indexDoc, source.databaseId);
          const skip = (reason: SkipReason) => skipped.push({ databaseId: source.databaseId, reason });
          if (!node) skip('not found');
          else if (node.kind !== 'database') skip('not a database');
          else if (isInTrash(context.indexDoc, node.id)) skip('in the trash');
          else if (node.encrypted) skip('end-to-end encrypted');
          else {
            const handle = await context.docs.openDatabase(node.id);
            held.push(() => handle.release());
            const snapshot = readSnapshot(handle.doc, context.indexDoc, node.id);
            if (!taskProperty(snapshot.properties, snapshot.taskPropId)) skip('no status or checkbox property');
            else sources.push({ dbId: node.id, snapshot, view: snapshot.views.find((view) => view.id === source.viewId) });
          }
        }
      } finally {
        held.forEach((release) => release());
      }
      const members = new Map((context.members ?? []).map((member) => [member.id, member.name]));
      const digest = dailyTasksDigest(day, today, undefined, sources, new Set(), {
        userId: userIdOf(context),
        locale: 'en',
        timeZone,
        now: Date.now(),
        userName: (id) => members.get(id),
      });
      const answer: Record<string, unknown> = {
        day,
        timeZone,
        since: digest.since,
        yesterday: { completed: digest.yesterday.completed.map(shownTask), started: digest.yesterday.started.map(shownTask) },
        today: digest.sections
          ? digest.sections.map((section) => ({
              databaseId: section.dbId,
              name: titleOf(getNode(context.indexDoc, section.dbId)),
              tasks: section.tasks.map(shownTask),
              hidden: section.hidden,
            }))
          : null,
        thisDay: digest.thisDay ? { completed: digest.thisDay.completed.map(shownTask), started: digest.thisDay.started.map(shownTask) } : null,
        skipped,
      };
      if (getDailyTaskSources(context.userDoc).length === 0) answer.hint = NO_SOURCES_HINT;
      return answer;
    },
  });
}
