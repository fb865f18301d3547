// Every screen of the application as one route tree. The tree holds only the definitions; each screen's code is
// loaded the first time its route is entered.
import { lazy, Suspense } from 'react';
import { createRootRoute, createRoute, createRouter, lazyRouteComponent, Outlet, useParams, type RouteComponent, type RouterHistory } from '@tanstack/react-router';
import { AppRoot } from '../boot/root';
import { Landing } from '../boot/landing';
import { NotFoundScreen } from './not-found';
import {
  databaseSearch,
  graphSearch,
  homeSearch,
  noSearch,
  pageSearch,
  resetPasswordSearch,
  searchSearch,
  settingsSearch,
  shareSearch,
  signInSearch,
  verifyEmailSearch,
} from './search';
import { stub } from './screen-stub';
import { parseSearchText, writeSearchText } from './search-text';

const rootRoute = createRootRoute({
  component: () => (
    <AppRoot>
      <Outlet />
    </AppRoot>
  ),
  notFoundComponent: NotFoundScreen,
});

const top = (path: string, component: RouteComponent, validateSearch: (raw: Record<string, unknown>) => object = noSearch) =>
  createRoute({ getParentRoute: () => rootRoute, path, component, validateSearch });

const setupRoute = top('/setup', () => <Outlet />);
const setupChildren = [
  createRoute({ getParentRoute: () => setupRoute, path: '/', component: lazyRouteComponent(() => import('../../workspaces/setup-screen'), 'SetupScreen') }),
  createRoute({ getParentRoute: () => setupRoute, path: 'admin', component: lazyRouteComponent(() => import('../../session/screens/admin-setup-screen'), 'AdminSetupScreen') }),
];

function WorkspaceLayout() {
  const { workspaceId } = useParams({ strict: false }) as { workspaceId: string };
  return (
    <Suspense fallback={<div aria-busy="true" className="h-full" />}>
      <WorkspaceFrame key={workspaceId} workspaceId={workspaceId} />
    </Suspense>
  );
}

const WorkspaceFrame = lazy(() => import('./workspace-frame').then((module) => ({ default: module.WorkspaceFrame })));

const workspaceRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: '/w/$workspaceId',
  component: WorkspaceLayout,
  validateSearch: noSearch,
  notFoundComponent: NotFoundScreen,
});

const child = (path: string, component: RouteComponent, validateSearch: (raw: Record<string, unknown>) => object = noSearch, notFoundComponent?: RouteComponent) =>
  createRoute({ getParentRoute: () => workspaceRoute, path, component, validateSearch, notFoundComponent });

const settingsRoute = child('settings', lazyRouteComponent(() => import('../settings/settings-frame'), 'SettingsFrame'), settingsSearch);
const settingsPage = (path: string, component: RouteComponent) => createRoute({ getParentRoute: () => settingsRoute, path, component });
const settingsChildren = [
  settingsPage('/', lazyRouteComponent(() => import('../settings/settings-index'), 'SettingsIndex')),
  settingsPage('data', lazyRouteComponent(() => import('./settings-data-screen'), 'SettingsDataScreen')),
  settingsPage('storage', lazyRouteComponent(() => import('./settings-storage-screen'), 'SettingsStorageScreen')),
  settingsPage('encryption', lazyRouteComponent(() => import('../../navigation/encryption/encryption-settings'), 'EncryptionSettingsScreen')),
  settingsPage('general', lazyRouteComponent(() => import('./settings-general-screen'), 'SettingsGeneralScreen')),
  settingsPage('members', lazyRouteComponent(() => import('./settings-members-screen'), 'SettingsMembersScreen')),
  settingsPage('account', lazyRouteComponent(() => import('./settings-account-screen'), 'SettingsAccountScreen')),
  settingsPage('sync', lazyRouteComponent(() => import('./settings-sync-screen'), 'SettingsSyncScreen')),
  settingsPage('ai', lazyRouteComponent(() => import('../settings/ai-page'), 'AiPage')),
  settingsPage('api', lazyRouteComponent(() => import('../settings/api-page'), 'ApiPage')),
  settingsPage('activity', lazyRouteComponent(() => import('../settings/activity-page'), 'ActivityPage')),
  settingsPage('appearance', lazyRouteComponent(() => import('../settings/appearance-page'), 'AppearancePage')),
  settingsPage('shortcuts', lazyRouteComponent(() => import('../settings/shortcuts-page'), 'ShortcutsPage')),
  settingsPage('about', lazyRouteComponent(() => import('../settings/about-page'), 'AboutPage')),
  // Any other id: the frame sends it back to the index.
  createRoute({ getParentRoute: () => settingsRoute, path: '$page', component: () => null }),
];

const workspaceChildren = [
  child('/', lazyRouteComponent(() => import('./workspace-home'), 'WorkspaceHome'), homeSearch),
  child('pages', lazyRouteComponent(() => import('./pages-screen'), 'PagesScreen')),
  child('journals', lazyRouteComponent(() => import('../journals/journals-screen'), 'JournalsScreen')),
  child('search', lazyRouteComponent(() => import('../palette/search-screen'), 'SearchScreen'), searchSearch),
  child('graph', lazyRouteComponent(() => import('../graph/graph-screen'), 'GraphScreen'), graphSearch),
  child('chat', lazyRouteComponent(() => import('../chat/chat-pane'), 'ChatScreen')),
  child('trash', lazyRouteComponent(() => import('./trash-screen'), 'TrashScreen')),
  child('templates/', lazyRouteComponent(() => import('../page-templates/templates-screen'), 'TemplatesScreen')),
  child('templates/$templateId', lazyRouteComponent(() => import('./template-editor-route'), 'TemplateEditorRoute')),
  settingsRoute.addChildren(settingsChildren),
  // A page id that names nothing (or a page deleted while open) is not found inside the workspace's frame.
  child('p/$pageId', lazyRouteComponent(() => import('./page-route'), 'PageRoute'), pageSearch, NotFoundScreen),
  child('d/$dbId/', lazyRouteComponent(() => import('../../databases/screens/database-screen'), 'DatabaseScreen'), databaseSearch),
  child('d/$dbId/r/$rowId', lazyRouteComponent(() => import('../../databases/screens/row/row-screen'), 'DatabaseRowScreen')),
  child('d/$dbId/t/$templateId', lazyRouteComponent(() => import('../../databases/screens/templates/template-editor'), 'TemplateEditorScreen')),
];

export const routeTree = rootRoute.addChildren([
  top('/', Landing),
  // The host opens its window on "index.html"; that is the landing route too.
  top('/index.html', Landing),
  top('/sign-in', lazyRouteComponent(() => import('../../session/screens/sign-in-screen'), 'SignInScreen'), signInSearch),
  top('/sign-up', lazyRouteComponent(() => import('../../session/screens/sign-up-screen'), 'SignUpScreen')),
  top('/forgot-password', lazyRouteComponent(() => import('../../session/screens/forgot-password-screen'), 'ForgotPasswordScreen')),
  top('/reset-password', lazyRouteComponent(() => import('../../session/screens/reset-password-screen'), 'ResetPasswordScreen'), resetPasswordSearch),
  top('/verify-email', lazyRouteComponent(() => import('../../session/screens/verify-email-screen'), 'VerifyEmailScreen'), verifyEmailSearch),
  setupRoute.addChildren(setupChildren),
  top('/share', lazyRouteComponent(() => import('../../workspaces/share/share-screen'), 'ShareScreen'), shareSearch),
  top('/invite/$token', lazyRouteComponent(() => import('../../workspaces/members/invite-route'), 'InviteTokenRoute')),
  top('/invite', lazyRouteComponent(() => import('../../workspaces/members/invite-route'), 'InviteReturnRoute'), signInSearch),
  workspaceRoute.addChildren(workspaceChildren),
]);

/** The application's router; tests give it a memory history. */
export function createAppRouter(history?: RouterHistory) {
  return createRouter({
    routeTree,
    history,
    defaultNotFoundComponent: NotFoundScreen,
    notFoundMode: 'fuzzy',
    parseSearch: parseSearchText,
    stringifySearch: writeSearchText,
  });
}
