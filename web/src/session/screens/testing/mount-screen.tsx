// A sign-in screen mounted at an address over a memory router, a query cache holding the server's description and
// the session the test gives, and a registry of local workspaces; every other route only names itself.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider, type RouteComponent } from '@tanstack/react-router';
import type { LocalWorkspace, WorkspaceRegistry } from '../../../documents/workspace-registry';
import { StoreProvider, type StoreContextValue } from '../../../workspaces/store-context';
import type { AuthSession, ServerInfo } from '../../server-info-shape';
import { SERVER_INFO_KEY, SESSION_KEY } from '../../use-session';
import type { TestRoot } from '../../../testing/react-root';
import { AdminSetupScreen } from '../admin-setup-screen';
import { ForgotPasswordScreen } from '../forgot-password-screen';
import { ResetPasswordScreen } from '../reset-password-screen';
import { SignInScreen } from '../sign-in-screen';
import { SignUpScreen } from '../sign-up-screen';
import { VerifyEmailScreen } from '../verify-email-screen';

export const INFO: ServerInfo = { name: 'Test', version: '0.2.0', hasUsers: true, signup: 'open', email: true, auth: { google: true } };

export interface MountOptions {
  info?: ServerInfo | null;
  session?: AuthSession | null;
  workspaces?: Pick<LocalWorkspace, 'id' | 'name'>[];
}

const marker = (path: string) => () => <p data-at={path}>{path}</p>;

export async function mountScreen(root: TestRoot, address: string, { info = INFO, session = null, workspaces = [] }: MountOptions = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(SERVER_INFO_KEY, info);
  client.setQueryData(SESSION_KEY, session);
  const registry = { listWorkspaces: async () => workspaces } as unknown as WorkspaceRegistry;
  const store = { ctx: {}, workspaces: registry } as unknown as StoreContextValue;
  const rootRoute = createRootRoute({ component: () => <Outlet /> });
  // The parameters as written: the routes' own rules belong to the route tree, above these screens.
  const route = (path: string, component: RouteComponent) => createRoute({ getParentRoute: () => rootRoute, path, component, validateSearch: (raw: Record<string, unknown>) => raw });
  const router = createRouter({
    history: createMemoryHistory({ initialEntries: [address] }),
    routeTree: rootRoute.addChildren([
      route('/', marker('/')),
      route('/setup', marker('/setup')),
      route('/sign-in', SignInScreen),
      route('/sign-up', SignUpScreen),
      route('/setup/admin', AdminSetupScreen),
      route('/forgot-password', ForgotPasswordScreen),
      route('/reset-password', ResetPasswordScreen),
      route('/verify-email', VerifyEmailScreen),
    ]),
  });
  await act(() => router.load());
  root.render(
    <QueryClientProvider client={client}>
      <StoreProvider value={store}>
        <RouterProvider router={router} />
      </StoreProvider>
    </QueryClientProvider>,
  );
  await act(async () => {});
  return { router, client, href: () => router.history.location.pathname + router.history.location.search };
}

/** Types into a field as a person would, so React sees the change. */
export function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  act(() => {
    setter?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export function field(container: HTMLElement, label: string): HTMLInputElement {
  const found = [...container.querySelectorAll('label')].find((l) => l.textContent === label);
  const input = found && container.ownerDocument.getElementById(found.htmlFor);
  if (!(input instanceof HTMLInputElement)) throw new Error(`no field "${label}"`);
  return input;
}

export function button(container: HTMLElement, text: string): HTMLButtonElement {
  const found = [...container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}" in: ${container.textContent}`);
  return found;
}

export const hasButton = (container: HTMLElement, text: string) => [...container.querySelectorAll('button')].some((b) => b.textContent?.trim() === text);

export async function click(element: HTMLElement) {
  await act(async () => element.click());
}

export const alertText = (container: HTMLElement) => [...container.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join(' | ');
