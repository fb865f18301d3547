// @vitest-environment happy-dom
// The device pages: Appearance (theme, sidebar depth, row peek) and the AI page's own rows, each stored where the
// rest of the application reads it.
import { act } from 'react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { readPeekMode } from '../../databases/screens/row/peek-mode';
import { getAiReviewBanner, getSidebarMaxDepth } from '../../documents/user-doc';
import { AI_CONFIG_KEY, THEME_KEY } from '../../model/names/storage-keys';
import { SERVER_INFO_KEY } from '../../session/use-session';
import { fakeTokenStore } from '../../session/testing/fakes';
import { current } from '../../session/testing/platform-mock';
import type { NativePlatform } from '../../platform/native-platform';
import { reactRootPerTest } from '../../testing/react-root';
import { WorkspaceValueProvider, type WorkspaceValue } from '../../workspaces/workspace-provider';
import { ThemeProvider } from '../boot/theme';

vi.mock('../../platform/load', () => import('../../session/testing/platform-mock'));
vi.mock('sonner', () => ({ toast: Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }) }));

const { AppearancePage } = await import('./appearance-page');
const { AiPage } = await import('./ai-page');
const { ShortcutsPage } = await import('./shortcuts-page');

const root = reactRootPerTest();
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));

function mount(page: React.ReactNode, serverAi?: { enabled: boolean; model?: string }) {
  const client = new QueryClient();
  client.setQueryData(SERVER_INFO_KEY, { name: 'S', version: '0.2.0', hasUsers: true, signup: 'open', email: true, ...(serverAi ? { features: { linkPreviews: false, ai: serverAi } } : {}) });
  const userDoc = new Y.Doc();
  const value = { workspaceId: 'w1', info: { id: 'w1', name: 'Notes', createdAt: 0 }, indexDoc: new Y.Doc(), userDoc } as unknown as WorkspaceValue;
  root.render(
    <QueryClientProvider client={client}>
      <ThemeProvider>
        <WorkspaceValueProvider value={value}>{page}</WorkspaceValueProvider>
      </ThemeProvider>
    </QueryClientProvider>,
  );
  return { userDoc };
}

const pressed = (group: string) => [...document.querySelectorAll(`[role="group"][aria-label="${group}"] button[aria-pressed="true"]`)].map((b) => b.textContent);
const press = (group: string, label: string) =>
  act(() => [...document.querySelectorAll<HTMLButtonElement>(`[role="group"][aria-label="${group}"] button`)].find((b) => b.textContent === label)!.click());
const toggle = (label: string) => document.querySelector<HTMLButtonElement>(`[role="switch"][aria-label="${label}"]`)!;

beforeEach(() => {
  localStorage.clear();
  // The device's provider key lives in the host's credential store; here an in-memory one.
  current.platform = { kind: 'desktop', aiKeyStore: fakeTokenStore(null) } as unknown as NativePlatform;
});

describe('the Appearance page', () => {
  it('keeps the theme on this device and applies it', async () => {
    mount(<AppearancePage />);
    expect(pressed('Theme')).toEqual(['System']);
    await press('Theme', 'Dark');
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    await press('Theme', 'Light');
    expect(pressed('Theme')).toEqual(['Light']);
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });

  it('keeps the sidebar depth for the person in this workspace, all levels by default', async () => {
    const { userDoc } = mount(<AppearancePage />);
    const select = document.querySelector<HTMLSelectElement>('#sidebar-depth')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['All levels', '2 levels', '3 levels', '4 levels', '5 levels']);
    const choose = (value: string) =>
      act(() => {
        select.value = value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
    await choose('3');
    expect(getSidebarMaxDepth(userDoc)).toBe(3);
    await choose('all');
    expect(userDoc.getMap('state').has('sidebarMaxDepth')).toBe(false);
    // A value another client wrote follows into the select.
    await act(() => userDoc.getMap('state').set('sidebarMaxDepth', 5));
    expect(select.value).toBe('5');
  });

  it('keeps where rows open on this device', async () => {
    mount(<AppearancePage />);
    expect(pressed('Open rows in')).toEqual(['Side peek']);
    await press('Open rows in', 'Center peek');
    expect(readPeekMode()).toBe('center');
    expect(pressed('Open rows in')).toEqual(['Center peek']);
  });
});

describe('the AI page', () => {
  it('keeps the review banner in the user document', async () => {
    const { userDoc } = mount(<AiPage />);
    expect(toggle('Review banner on AI pages').getAttribute('aria-checked')).toBe('false');
    await act(async () => toggle('Review banner on AI pages').click());
    expect(getAiReviewBanner(userDoc)).toBe(true);
    await act(async () => toggle('Review banner on AI pages').click());
    expect(userDoc.getMap('state').has('aiReviewBanner')).toBe(false);
  });

  it('keeps "without asking" in the device configuration, leaving its other fields alone', async () => {
    localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ enabled: true, protocol: 'anthropic', baseUrl: 'http://127.0.0.1:4000/v1', model: 'm', source: 'device' }));
    mount(<AiPage />);
    await act(async () => toggle('Let AI change and delete without asking').click());
    await settle();
    expect(JSON.parse(localStorage.getItem(AI_CONFIG_KEY)!)).toMatchObject({ allowWithoutAsking: true, protocol: 'anthropic', baseUrl: 'http://127.0.0.1:4000/v1', source: 'device' });
    expect(toggle('Let AI change and delete without asking').getAttribute('aria-checked')).toBe('true');
  });

  it.each([
    ['no server AI', undefined, null],
    ['server AI with a model, used', { enabled: true, model: 'big-model' }, ['Active', 'Configured on this server (big-model).']],
    ['server AI without a model', { enabled: true }, ['Active', 'Configured on this server for editor writing assist and workspace Chat.']],
  ] as const)('shows %s', async (_name, serverAi, shown) => {
    mount(<AiPage />, serverAi);
    const section = document.querySelector('[data-section="ai-server"]');
    if (shown === null) expect(section).toBeNull();
    else {
      expect(section!.querySelector('h2 + *')?.textContent).toBe(shown[0]);
      expect(section!.textContent).toContain(shown[1]);
      // Without a provider of the device's own there is no source to choose.
      expect(section!.querySelector('#ai-source')).toBeNull();
    }
  });

  it('lets the source be chosen once the device has a provider, and says when the server is not in use', async () => {
    localStorage.setItem(AI_CONFIG_KEY, JSON.stringify({ enabled: true, protocol: 'openai-compatible', baseUrl: 'http://127.0.0.1:4000/v1', model: 'm', source: 'auto' }));
    mount(<AiPage />, { enabled: true });
    const section = document.querySelector('[data-section="ai-server"]')!;
    expect(section.querySelector('h2 + *')?.textContent).toBe('Not in use');
    const select = section.querySelector<HTMLSelectElement>('#ai-source')!;
    await act(async () => {
      select.value = 'server';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await settle();
    expect(JSON.parse(localStorage.getItem(AI_CONFIG_KEY)!).source).toBe('server');
    expect(section.querySelector('h2 + *')?.textContent).toBe('Active');
  });

  it('places the device\'s own provider under the anchor the old "ai-device" address scrolls to', () => {
    mount(<AiPage />);
    expect(document.getElementById('ai-device')?.textContent).toContain('Test connection');
  });
});

describe('the Shortcuts page', () => {
  it("places the shortcuts section, where each of this device's keys can be changed", () => {
    mount(<ShortcutsPage />);
    expect(document.querySelector('[data-screen="settings-shortcuts"]')?.textContent).toContain("Today's journal");
    expect([...document.querySelectorAll('button')].some((b) => b.getAttribute('aria-label') === "Change Today's journal")).toBe(true);
  });
});
