// The settings pages: their groups, order, texts and when each applies. The frame, the index route and every page
// guard read this one table, so a page shown in the navigation is always one its route will open.

export type SettingsGroupId = 'account' | 'workspace' | 'ai' | 'app';

export type SettingsPageId =
  | 'account'
  | 'encryption'
  | 'general'
  | 'members'
  | 'sync'
  | 'data'
  | 'ai'
  | 'api'
  | 'activity'
  | 'appearance'
  | 'shortcuts'
  | 'storage'
  | 'about';

/** What decides which pages apply, from the session, the server, the workspace and the host. */
export interface SettingsVisibility {
  hasUsers: boolean;
  signedIn: boolean;
  onServer: boolean;
  syncEnabled: boolean;
  native: boolean;
  mobileApp: boolean;
  e2ee: boolean;
}

export interface SettingsPage {
  id: SettingsPageId;
  group: SettingsGroupId;
  label: string;
  description: string;
  visible(v: SettingsVisibility): boolean;
}

export const SETTINGS_GROUPS: readonly { id: SettingsGroupId; label: string }[] = [
  { id: 'account', label: 'Account' },
  { id: 'workspace', label: 'Workspace' },
  { id: 'ai', label: 'AI & agents' },
  { id: 'app', label: 'App' },
];

const always = () => true;

export const SETTINGS_PAGES: readonly SettingsPage[] = [
  { id: 'account', group: 'account', label: 'My account', description: 'Who you are, how you sign in, and your sessions.', visible: (v) => v.hasUsers },
  {
    id: 'encryption',
    group: 'account',
    label: 'Encryption',
    description: 'End-to-end encrypted pages: your passphrase, recovery key and this device.',
    visible: (v) => v.e2ee && v.signedIn,
  },
  { id: 'general', group: 'workspace', label: 'General', description: 'Name, folders, daily tasks and deleting this workspace.', visible: always },
  {
    id: 'members',
    group: 'workspace',
    label: 'Members',
    description: 'Who can open this workspace.',
    visible: (v) => v.hasUsers && v.signedIn && v.onServer && v.syncEnabled,
  },
  {
    id: 'sync',
    group: 'workspace',
    label: 'Sync',
    description: 'Whether this workspace is up to date on the server.',
    visible: (v) => v.hasUsers || (v.native && !v.onServer),
  },
  { id: 'data', group: 'workspace', label: 'Import & export', description: 'Back up this workspace, or move notes in and out.', visible: always },
  { id: 'ai', group: 'ai', label: 'AI', description: 'The assistant: server AI, your own provider, and what it may do.', visible: always },
  {
    id: 'api',
    group: 'ai',
    label: 'API & agents',
    description: 'Tokens for the CLI, agents and capture from your phone.',
    visible: (v) => v.hasUsers && v.signedIn,
  },
  {
    id: 'activity',
    group: 'ai',
    label: 'Activity',
    description: 'What AI agents changed in this workspace, with Undo.',
    visible: (v) => v.hasUsers && v.signedIn && v.onServer,
  },
  { id: 'appearance', group: 'app', label: 'Appearance', description: 'Light, dark, or follow your system.', visible: always },
  {
    id: 'shortcuts',
    group: 'app',
    label: 'Shortcuts',
    description: 'Keys for new page, journal, search and more, on this device.',
    visible: (v) => !v.mobileApp,
  },
  { id: 'storage', group: 'app', label: 'Storage', description: 'What is saved on this device, and your files.', visible: always },
  { id: 'about', group: 'app', label: 'About', description: 'Version, updates and licenses.', visible: always },
];

export const SETTINGS_TITLE = 'Settings';
export const SETTINGS_DESCRIPTION = 'Your account, this workspace, AI and this app.';

export function settingsPage(id: string): SettingsPage | undefined {
  return SETTINGS_PAGES.find((page) => page.id === id);
}

export function visiblePages(v: SettingsVisibility): SettingsPage[] {
  return SETTINGS_PAGES.filter((page) => page.visible(v));
}

/** The groups that have a visible page, each with its pages in order. */
export function visibleGroups(v: SettingsVisibility): { id: SettingsGroupId; label: string; pages: SettingsPage[] }[] {
  const pages = visiblePages(v);
  return SETTINGS_GROUPS.map((group) => ({ ...group, pages: pages.filter((page) => page.group === group.id) })).filter((group) => group.pages.length > 0);
}

export function defaultPage(v: SettingsVisibility): SettingsPageId {
  return visiblePages(v)[0]?.id ?? 'general';
}

export function isPageVisible(id: string, v: SettingsVisibility): boolean {
  return settingsPage(id)?.visible(v) ?? false;
}

// Addresses of sections that were once all on one settings screen, kept so old links still land.
const OLD_ADDRESSES: Record<string, { page: SettingsPageId; hash?: string }> = {
  members: { page: 'members' },
  sync: { page: 'sync' },
  files: { page: 'storage' },
  ai: { page: 'ai' },
  'ai-device': { page: 'ai', hash: 'ai-device' },
  'api-tokens': { page: 'api' },
};

/** Where an old address (the index route's hash, with or without its "#") leads, when that page applies. */
export function oldAddressTarget(hash: string, v: SettingsVisibility): { page: SettingsPageId; hash?: string } | null {
  const key = hash.replace(/^#/, '');
  const target = Object.hasOwn(OLD_ADDRESSES, key) ? OLD_ADDRESSES[key] : undefined;
  return target && isPageVisible(target.page, v) ? target : null;
}
