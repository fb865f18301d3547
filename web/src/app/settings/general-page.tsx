// The settings page "general": the workspace's name and link previews, its Inbox and Archive folders, the person's
// default Daily tasks databases, and the danger zone.
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { setFolderRole } from '../../documents/tree-changes';
import { isInTrash, listNodes, readSettings } from '../../documents/tree-queries';
import { getDailyTaskSources, setDailyTaskSources } from '../../documents/user-doc';
import { useServerInfo } from '../../session/use-session';
import { linkPreviewsSwitchedOn, switchLinkPreviews } from '../../workspaces/link-preview';
import { useStore } from '../../workspaces/store-context';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { DangerZone } from './danger-zone';
import { folderChoices, UNTITLED } from './folder-roles';
import { SettingsRow, SettingsSection, SwitchButton } from './settings-rows';
import { useDocValue } from '../../workspaces/use-doc-value';
import { NAME_TEXT, nameToSave, renameWorkspace, workspaceName } from './workspace-name';

export const GENERAL_TEXT = {
  workspace: 'Workspace',
  linkPreviews: 'Link previews',
  linkPreviewsHelp:
    "When you turn a link into a card, your Norvane server fetches the page's title, description and image. Off: cards show only the address.",
  linkPreviewsFailed: 'Could not change link previews. Try again.',
  inbox: 'Inbox folder',
  inboxHelp: 'New pages are created here. Without one they go to the root.',
  noInbox: 'No Inbox folder',
  archive: 'Archive folder',
  archiveHelp: "Archive in a page's menu moves it here.",
  noArchive: 'No Archive folder',
  dailyTasks: 'Daily tasks',
  dailyTasksHelp: 'The databases a Daily tasks block lists when it has no sources of its own. Saved for you in this workspace only.',
  noDatabases: 'No databases in this workspace yet',
};

function NameRow() {
  const { workspaceId, info, indexDoc } = useWorkspace();
  const access = useWorkspaceAccess();
  const { workspaces } = useStore();
  const current = useDocValue(indexDoc, () => workspaceName(indexDoc, info.name));
  const [typed, setTyped] = useState(current);
  useEffect(() => setTyped(current), [current]);
  const mayRename = !access.readOnly && (!info.server || access.canManage);

  const commit = () => {
    const name = mayRename ? nameToSave(typed, current) : null;
    if (name === null) {
      setTyped(current);
      return;
    }
    renameWorkspace({ workspaceId, indexDoc, registry: workspaces, server: info.server === true }, name).catch(() => toast.error(NAME_TEXT.failed));
  };

  return (
    <SettingsRow label={NAME_TEXT.label} labelFor="workspace-name" help={info.server && !access.canManage ? NAME_TEXT.onlyManagers : undefined}>
      <input
        id="workspace-name"
        aria-label={NAME_TEXT.placeholder}
        placeholder={NAME_TEXT.placeholder}
        value={typed}
        disabled={!mayRename}
        onChange={(event) => setTyped(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
        className="w-64 rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm disabled:opacity-60 dark:border-white/15"
      />
    </SettingsRow>
  );
}

function LinkPreviewsRow() {
  const { workspaceId, info } = useWorkspace();
  const access = useWorkspaceAccess();
  const server = useServerInfo();
  const [on, setOn] = useState(() => linkPreviewsSwitchedOn(workspaceId));
  const [busy, setBusy] = useState(false);
  if (!info.server || !access.canManage || server.data?.features?.linkPreviews !== true) return null;
  const change = async (next: boolean) => {
    setBusy(true);
    try {
      await switchLinkPreviews(workspaceId, next);
      setOn(next);
    } catch {
      toast.error(GENERAL_TEXT.linkPreviewsFailed);
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsRow label={GENERAL_TEXT.linkPreviews} help={GENERAL_TEXT.linkPreviewsHelp}>
      <SwitchButton checked={on} disabled={busy} label={GENERAL_TEXT.linkPreviews} onChange={(next) => void change(next)} />
    </SettingsRow>
  );
}

function FolderRoleRow({ role }: { role: 'inbox' | 'archive' }) {
  const { indexDoc } = useWorkspace();
  const { readOnly } = useWorkspaceAccess();
  const choicesText = useDocValue(indexDoc, () => JSON.stringify(folderChoices(indexDoc)));
  const chosen = useDocValue(indexDoc, () => {
    const settings = readSettings(indexDoc);
    return (role === 'inbox' ? settings.inboxFolderId : settings.archiveFolderId) ?? '';
  });
  const choices = JSON.parse(choicesText) as ReturnType<typeof folderChoices>;
  const label = role === 'inbox' ? GENERAL_TEXT.inbox : GENERAL_TEXT.archive;
  const id = 'folder-role-' + role;
  return (
    <SettingsRow label={label} labelFor={id} help={role === 'inbox' ? GENERAL_TEXT.inboxHelp : GENERAL_TEXT.archiveHelp}>
      <select
        id={id}
        value={choices.some((choice) => choice.id === chosen) ? chosen : ''}
        disabled={readOnly}
        onChange={(event) => setFolderRole(indexDoc, role, event.target.value === '' ? null : event.target.value)}
        className="w-64 rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/15"
      >
        <option value="">{role === 'inbox' ? GENERAL_TEXT.noInbox : GENERAL_TEXT.noArchive}</option>
        {choices.map((choice) => (
          <option key={choice.id} value={choice.id}>
            {choice.label}
          </option>
        ))}
      </select>
    </SettingsRow>
  );
}

function DailyTasksSection() {
  const { indexDoc, userDoc } = useWorkspace();
  const databasesText = useDocValue(indexDoc, () =>
    JSON.stringify(
      listNodes(indexDoc)
        .filter((node) => node.kind === 'database' && !isInTrash(indexDoc, node.id))
        .map((node) => ({ id: node.id, title: node.title.trim() === '' ? UNTITLED : node.title }))
        .sort((a, b) => a.title.localeCompare(b.title)),
    ),
  );
  const sourcesText = useDocValue(userDoc, () => JSON.stringify(getDailyTaskSources(userDoc)));
  const databases = JSON.parse(databasesText) as { id: string; title: string }[];
  const sources = JSON.parse(sourcesText) as ReturnType<typeof getDailyTaskSources>;
  const toggle = (id: string, on: boolean) =>
    setDailyTaskSources(userDoc, on ? [...sources, { databaseId: id }] : sources.filter((source) => source.databaseId !== id));
  return (
    <SettingsSection id="daily-tasks" title={GENERAL_TEXT.dailyTasks}>
      <p className="mb-2 text-sm opacity-70">{GENERAL_TEXT.dailyTasksHelp}</p>
      {databases.length === 0 && <p className="text-sm opacity-60">{GENERAL_TEXT.noDatabases}</p>}
      {databases.map((database) => (
        <label key={database.id} className="flex items-center gap-2 py-1 text-sm">
          <input type="checkbox" checked={sources.some((source) => source.databaseId === database.id)} onChange={(event) => toggle(database.id, event.target.checked)} />
          {'Use ' + database.title}
        </label>
      ))}
    </SettingsSection>
  );
}

export function GeneralPage() {
  return (
    <div data-screen="settings-general">
      <SettingsSection id="workspace" title={GENERAL_TEXT.workspace}>
        <NameRow />
        <LinkPreviewsRow />
        <FolderRoleRow role="inbox" />
        <FolderRoleRow role="archive" />
      </SettingsSection>
      <DailyTasksSection />
      <DangerZone />
    </div>
  );
}
