// @vitest-environment happy-dom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import type { LocalStoreHandle } from '../../store/client/local-store';
import type { WorkspaceRegistry } from '../../documents/workspace-registry';
import { reactRootPerTest } from '../../testing/react-root';
import { byRole } from '../../ui/testing/queries';
import { StoreProvider } from '../store-context';
import { RestoreDialog } from './restore-dialog';
import type { PendingRestore } from './restore-flow';

const root = reactRootPerTest();

const summary: PendingRestore['summary'] = {
  workspaceId: 'w1',
  workspaceName: 'Field Notes',
  createdAt: Date.UTC(2026, 4, 6, 10),
  pages: 3,
  blobs: 2,
  bytes: 5 * 1024 * 1024,
  omitted: { count: 1, bytes: 2048 },
};

/** A store whose restore waits until the test lets it finish. */
function harness(workspaces: PendingRestore['workspaces']) {
  let finish!: () => void;
  const imports: string[] = [];
  const store = {
    importBackup: (_file: Blob, options: { mode: string }) => {
      imports.push(options.mode);
      return new Promise((resolve) => (finish = () => resolve({ workspaceId: 'w2', name: 'Field Notes (restored)' })));
    },
  };
  const registry = { ensureLocalUser: async () => ({ id: 'me' }), addWorkspace: async () => ({}) };
  const value = { ctx: { store } as unknown as LocalStoreHandle, workspaces: registry as unknown as WorkspaceRegistry };
  const restored: string[] = [];
  root.render(
    <StoreProvider value={value}>
      <RestoreDialog
        pending={{ file: new Blob(), summary, workspaces }}
        onClose={() => {}}
        onRestored={(result) => restored.push(result.name)}
        openWorkspace={() => {}}
      />
    </StoreProvider>,
  );
  return { imports, restored, finish: () => act(async () => finish()) };
}

const buttons = () => byRole('dialog')[0].querySelectorAll('button');
const labels = () => [...buttons()].map((b) => b.textContent);
const button = (text: string) => [...buttons()].find((b) => b.textContent === text)!;
const click = (text: string) => act(() => button(text).click());

describe('the restore dialog', () => {
  it('adds a backup of an unknown workspace with "Restore", and lists what the backup holds', () => {
    harness([]);
    const dialog = byRole('dialog')[0];
    expect(dialog.textContent).toContain('This backup will be added as a new workspace.');
    expect([...dialog.querySelectorAll('dt')].map((d) => d.textContent)).toEqual(['Workspace', 'Created', 'Pages', 'Images and files', 'Size']);
    expect([...dialog.querySelectorAll('dd')].map((d) => d.textContent).filter((_, i) => i !== 1)).toEqual(['Field Notes', '3', '2', '5.0 MB']);
    expect(dialog.textContent).toContain('Incomplete backup: 1 files (2.0 KB) were left out');
    expect(labels()).toEqual(['Cancel', 'Restore']);
  });

  it('offers only "Import as copy" for a synced workspace, and says why', () => {
    harness([{ id: 'w1', name: 'Field Notes', server: true }]);
    expect(labels()).toEqual(['Cancel', 'Import as copy']);
    expect(byRole('dialog')[0].textContent).toContain("This workspace is synced with a server, so replacing it here would bring the server's pages back.");
  });

  it('enables "Replace workspace" only for the typed name, trimmed', () => {
    harness([{ id: 'w1', name: 'Field Notes' }]);
    expect(document.activeElement?.textContent).toBe('Import as copy');
    click('Replace');
    const field = byRole('dialog')[0].querySelector('input')!;
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    for (const [text, enabled] of [['Field', false], ['field notes', false], [' Field Notes  ', true]] as const) {
      type(text);
      expect(button('Replace workspace').disabled).toBe(!enabled);
    }
    click('Back');
    expect(labels()).toEqual(['Cancel', 'Replace', 'Import as copy']);
  });

  it('disables every button while a restore runs, then hands the result on', async () => {
    const t = harness([{ id: 'w1', name: 'Field Notes' }]);
    await act(async () => button('Import as copy').click());
    expect([...buttons()].every((b) => b.disabled)).toBe(true);
    expect([...buttons()].map((b) => b.querySelector('svg') !== null)).toEqual([false, false, true]);
    expect(t.imports).toEqual(['copy']);
    await t.finish();
    expect(t.restored).toEqual(['Field Notes (restored)']);
  });
});
