// @vitest-environment happy-dom
// The templates screen and the page-template editor over an opened workspace: the list and its texts, using,
// adding, duplicating and deleting templates, the editor's name and not-found screen, and a read-only workspace.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPageTemplate, getPageTemplate, listPageTemplates, updatePageTemplate } from '../../documents/page-templates';
import { getNode, listNodes } from '../../documents/tree-queries';
import { reactRootPerTest } from '../../testing/react-root';
import { byRole, byText, press } from '../../ui/testing/queries';
import type { WorkspaceValue } from '../../workspaces/workspace-provider';
import { mountWorkspaceScreen, type MountedScreen } from '../testing/mount-workspace-screen';
import { TemplateEditorScreen } from './template-editor-screen';
import { TEMPLATE_TEXT } from './template-texts';
import { TemplatesScreen } from './templates-screen';

const root = reactRootPerTest();
let mounted: MountedScreen | null = null;
afterEach(() => {
  mounted?.close();
  mounted = null;
});

const VIEWER = { readOnly: true, reason: 'viewer', syncEnabled: true, canManage: false } as const;

function Editor() {
  return <TemplateEditorScreen notFound={<p data-screen="not-found" />} />;
}

async function show(start: string, prepare: (workspace: WorkspaceValue) => void | Promise<void> = () => {}, access?: typeof VIEWER) {
  mounted = await mountWorkspaceScreen(
    root,
    [
      { path: '/w/$workspaceId/templates/', component: TemplatesScreen },
      { path: '/w/$workspaceId/templates/$templateId', component: Editor },
    ],
    start,
    prepare,
    access,
  );
  return mounted;
}

const rows = () => [...root.container.querySelectorAll<HTMLElement>('[data-template]')];
const buttonIn = (scope: ParentNode, label: string) =>
  [...scope.querySelectorAll<HTMLButtonElement>('button')].find((element) => element.textContent?.trim() === label || element.getAttribute('aria-label') === label)!;
const openMenu = (trigger: HTMLElement) => {
  act(() => trigger.focus());
  press(trigger, 'Enter');
};

describe('the templates screen', () => {
  it('lists the workspace’s templates with their names, descriptions and update dates', async () => {
    await show('/templates/', (workspace) => {
      createPageTemplate(workspace.indexDoc, { name: 'Weekly review', description: 'Every Friday', userId: workspace.userId });
      createPageTemplate(workspace.indexDoc, { name: '', userId: workspace.userId });
    });
    expect(root.container.querySelector('h1')?.textContent).toBe(TEMPLATE_TEXT.title);
    const [named, unnamed] = rows();
    expect(named.textContent).toContain('Weekly review');
    expect(named.textContent).toMatch(/Every Friday · Updated /);
    expect(unnamed.querySelector('a')!.textContent).toBe('Untitled template');
    expect(unnamed.querySelector('a')!.className).toContain('text-neutral-400');
    expect(unnamed.textContent).not.toContain(' · ');
  });

  it('says how to start without templates and offers the starters', async () => {
    await show('/templates/');
    expect(root.container.textContent).toContain(TEMPLATE_TEXT.empty);
    expect(root.container.querySelectorAll('[data-starter]').length).toBeGreaterThan(0);
  });

  it('makes a page from a template and opens it', async () => {
    const screen = await show('/templates/', (workspace) => {
      createPageTemplate(workspace.indexDoc, { name: 'Standup {{date}}', userId: workspace.userId });
    });
    await act(async () => buttonIn(rows()[0], 'Use').click());
    const page = listNodes(screen.workspace.indexDoc).find((node) => node.kind === 'page')!;
    expect(page.title).toMatch(/^Standup \d{4}-\d{2}-\d{2}$/);
    await vi.waitFor(() => expect(screen.at()).toBe('/w/' + screen.workspace.workspaceId + '/p/' + page.id));
  });

  it('adds a starter to the workspace’s templates', async () => {
    const screen = await show('/templates/');
    const starter = root.container.querySelector<HTMLElement>('[data-starter]')!;
    await act(async () => buttonIn(starter, 'Add to workspace').click());
    await vi.waitFor(() => expect(listPageTemplates(screen.workspace.indexDoc)).toHaveLength(1));
    expect(rows()).toHaveLength(1);
  });

  it('asks before deleting an unnamed template by the name "Untitled template", and leaves pages made from it alone', async () => {
    let templateId = '';
    const screen = await show('/templates/', (workspace) => {
      templateId = createPageTemplate(workspace.indexDoc, { name: '', userId: workspace.userId }).id;
    });
    await act(async () => buttonIn(rows()[0], 'Use').click());
    const page = listNodes(screen.workspace.indexDoc).find((node) => node.kind === 'page')!;
    await act(() => screen.router.history.push('/w/' + screen.workspace.workspaceId + '/templates/'));
    openMenu(buttonIn(rows()[0], 'More actions for Untitled template'));
    act(() => byText('menuitem', 'Delete')!.click());
    const dialog = byRole('dialog')[0];
    expect(dialog.textContent).toContain('Delete “Untitled template”?');
    expect(dialog.textContent).toContain(TEMPLATE_TEXT.deleteText);
    await act(async () => buttonIn(dialog, TEMPLATE_TEXT.deleteButton).click());
    await vi.waitFor(() => expect(getPageTemplate(screen.workspace.indexDoc, templateId)).toBeUndefined());
    expect(getNode(screen.workspace.indexDoc, page.id)?.trashedAt).toBeUndefined();
  });

  it('duplicates a template next to it', async () => {
    const screen = await show('/templates/', (workspace) => {
      createPageTemplate(workspace.indexDoc, { name: 'Plan', userId: workspace.userId });
    });
    openMenu(buttonIn(rows()[0], 'More actions for Plan'));
    await act(async () => byText('menuitem', 'Duplicate')!.click());
    await vi.waitFor(() => expect(listPageTemplates(screen.workspace.indexDoc).map((template) => template.name)).toEqual(['Plan', 'Plan copy']));
  });

  it('opens a new empty template in its editor', async () => {
    const screen = await show('/templates/');
    await act(async () => buttonIn(root.container, TEMPLATE_TEXT.create).click());
    const [created] = listPageTemplates(screen.workspace.indexDoc);
    expect(created.name).toBe('');
    await vi.waitFor(() => expect(screen.at()).toBe('/w/' + screen.workspace.workspaceId + '/templates/' + created.id));
  });

  it('disables every changing control in a read-only workspace', async () => {
    await show('/templates/', (workspace) => {
      createPageTemplate(workspace.indexDoc, { name: 'Plan', userId: workspace.userId });
    }, VIEWER);
    for (const label of [TEMPLATE_TEXT.create, 'Use', 'Add to workspace']) {
      const found = [...root.container.querySelectorAll<HTMLButtonElement>('button')].filter((element) => element.textContent?.trim() === label);
      expect(found.length).toBeGreaterThan(0);
      for (const element of found) expect(element.disabled).toBe(true);
    }
  });
});

describe('the template editor', () => {
  async function editor(name: string, access?: typeof VIEWER, description?: string) {
    let id = '';
    const screen = await show('/templates/placeholder', (workspace) => {
      id = createPageTemplate(workspace.indexDoc, { name, description, userId: workspace.userId }).id;
    }, access);
    await act(() => screen.router.history.push('/w/' + screen.workspace.workspaceId + '/templates/' + id));
    return { screen, id };
  }
  const nameField = () => root.container.querySelector<HTMLTextAreaElement>('textarea[aria-label="Template name"]')!;

  it('shows the not-found screen for an unknown template', async () => {
    await show('/templates/nothing-here');
    expect(root.container.querySelector('[data-screen="not-found"]')).not.toBeNull();
  });

  it('names an unnamed template "Untitled template" in the breadcrumb', async () => {
    await editor('');
    expect(root.container.querySelector('nav[aria-label="Breadcrumb"]')!.textContent).toBe('Templates/Untitled template');
    expect(root.container.textContent).toContain('Editing template · Changes apply to future pages created from this template.');
  });

  it('stores a pasted name of two lines as one line', async () => {
    const { screen, id } = await editor('Old');
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    await act(async () => {
      setter.call(nameField(), 'Weekly\nreview');
      nameField().dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(getPageTemplate(screen.workspace.indexDoc, id)?.name).toBe('Weekly review');
    expect(nameField().value).toBe('Weekly review');
  });

  it('follows changes made elsewhere, such as the full-width switch', async () => {
    const { screen, id } = await editor('Wide');
    act(() => updatePageTemplate(screen.workspace.indexDoc, id, { fullWidth: true }));
    expect(root.container.querySelector('.max-w-none')).not.toBeNull();
  });

  it('in a read-only workspace keeps the name unchangeable and hides an empty description', async () => {
    await editor('Plan', VIEWER);
    expect(nameField().readOnly).toBe(true);
    expect(root.container.querySelector('input[aria-label="Template description"]')).toBeNull();
    expect(buttonIn(root.container, 'Use template').disabled).toBe(true);
  });
});
