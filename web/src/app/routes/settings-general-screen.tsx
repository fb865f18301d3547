// "/w/$workspaceId/settings/general": the workspace's name, folders, daily tasks and danger zone.
export { GeneralPage as SettingsGeneralScreen } from '../settings/general-page';
