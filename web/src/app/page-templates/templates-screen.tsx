// "/w/$workspaceId/templates/": the workspace's page templates, each to use, edit, duplicate or delete, and the
// built-in starters to use as they are or add to the workspace.
import { useMemo, useState } from 'react';
import { useRouter } from '@tanstack/react-router';
import { FileText, MoreHorizontal } from 'lucide-react';
import { createPageTemplate, listPageTemplates, type TemplateRecord } from '../../documents/page-templates';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { Button } from '../../ui/button';
import { DropdownMenu } from '../../ui/dropdown-menu';
import { IconView } from '../../ui/icon-view';
import { showActionNotice, showNotice } from '../../ui/notice';
import { shownLocale } from '../../ui/relative-time';
import { STARTER_TEMPLATES } from '../../workspaces/page-templates';
import { readOnlyProps } from '../../workspaces/read-only';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { NodeLink } from '../folder-view/node-link';
import { ScreenLayout } from '../shell/screen-layout';
import { useIndexVersion } from '../shell/use-index-version';
import { DeleteTemplateDialog } from './delete-template-dialog';
import { TEMPLATE_TEXT, templateName } from './template-texts';
import { useTemplateActions } from './use-template-actions';

export const templatePath = (workspaceId: string, templateId: string) => '/w/' + encodeURIComponent(workspaceId) + '/templates/' + encodeURIComponent(templateId);

function TemplateIcon({ icon }: { icon?: string }) {
  return <IconView value={icon} size={18} fallback={<FileText size={18} />} />;
}

export function TemplatesScreen() {
  const { workspaceId, indexDoc, userId } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const actions = useTemplateActions();
  const router = useRouter();
  const version = useIndexVersion(indexDoc);
  const templates = useMemo(() => listPageTemplates(indexDoc), [indexDoc, version]);
  const [deleting, setDeleting] = useState<TemplateRecord | null>(null);
  const locale = shownLocale();
  const locked = readOnlyProps(reason);
  const go = (path: string) => router.history.push(path);
  const openPage = (pageId: string) => go(pagePath(workspaceId, { id: pageId, kind: 'page' }));
  // Every changing handler checks the access itself too: a disabled button is not the only way in.
  const changing = (run: () => unknown) => () => {
    if (reason === null) void run();
  };

  return (
    <ScreenLayout
      title={TEMPLATE_TEXT.title}
      description={TEMPLATE_TEXT.description}
      actions={
        <Button {...locked} onClick={changing(() => go(templatePath(workspaceId, createPageTemplate(indexDoc, { name: '', userId }).id)))}>
          {TEMPLATE_TEXT.create}
        </Button>
      }
    >
      <div data-screen="templates" className="flex flex-col gap-8">
        <section aria-label="Workspace templates">
          {templates.length === 0 ? (
            <p className="text-sm opacity-70">{TEMPLATE_TEXT.empty}</p>
          ) : (
            <ul className="flex flex-col">
              {templates.map((template) => {
                const name = templateName(template.name);
                const updated = 'Updated ' + new Date(template.updatedAt).toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
                return (
                  <li key={template.id} data-template={template.id} className="flex items-center gap-3 border-b border-black/5 py-2 last:border-b-0 dark:border-white/10">
                    <TemplateIcon icon={template.icon} />
                    <div className="min-w-0 flex-1">
                      <NodeLink href={templatePath(workspaceId, template.id)} className={`block truncate text-sm font-medium hover:underline ${template.name === '' ? 'text-neutral-400' : ''}`}>
                        {name}
                      </NodeLink>
                      <p className="truncate text-xs opacity-60">{(template.description ? template.description + ' · ' : '') + updated}</p>
                    </div>
                    <Button variant="outline" size="sm" {...locked} onClick={changing(async () => openPage(await actions.newPageFromTemplate({ templateId: template.id })))}>
                      Use
                    </Button>
                    <DropdownMenu
                      align="end"
                      trigger={
                        <Button variant="ghost" size="icon" aria-label={'More actions for ' + name}>
                          <MoreHorizontal size={16} />
                        </Button>
                      }
                      entries={[
                        { label: 'Edit', onSelect: () => go(templatePath(workspaceId, template.id)) },
                        {
                          label: 'Duplicate',
                          ...(reason ? { disabled: true, disabledReason: locked.title } : {}),
                          onSelect: changing(async () => {
                            await actions.duplicatePageTemplate({ templateId: template.id });
                            showNotice(TEMPLATE_TEXT.duplicated);
                          }),
                        },
                        { label: 'Delete', destructive: true, ...(reason ? { disabled: true, disabledReason: locked.title } : {}), onSelect: changing(() => setDeleting(template)) },
                      ]}
                    />
                  </li>
                );
              })}
            </ul>
          )}
        </section>
        <section aria-labelledby="starter-templates">
          <h2 id="starter-templates" className="text-base font-semibold">
            {TEMPLATE_TEXT.startersTitle}
          </h2>
          <p className="mb-3 text-sm opacity-70">{TEMPLATE_TEXT.startersText}</p>
          <ul className="grid gap-3 sm:grid-cols-2">
            {STARTER_TEMPLATES.map((starter) => (
              <li key={starter.id} data-starter={starter.id} className="flex flex-col gap-2 rounded-lg border border-black/10 p-3 dark:border-white/10">
                <div className="flex items-center gap-2">
                  <TemplateIcon icon={starter.icon} />
                  <span className="text-sm font-medium">{starter.name}</span>
                </div>
                <p className="text-xs opacity-70">{starter.description}</p>
                <div className="flex gap-2">
                  <Button variant="outline" size="sm" {...locked} onClick={changing(async () => openPage(await actions.newPageFromStarter({ starterId: starter.id })))}>
                    Use
                  </Button>
                  <Button variant="ghost" size="sm" {...locked}
                    onClick={changing(async () => {
                      const id = await actions.addStarterTemplate({ starterId: starter.id });
                      showActionNotice(TEMPLATE_TEXT.added, { label: 'Edit', onClick: () => go(templatePath(workspaceId, id)) });
                    })}
                  >
                    Add to workspace
                  </Button>
                </div>
              </li>
            ))}
          </ul>
        </section>
      </div>
      <DeleteTemplateDialog template={deleting} actions={actions} onClose={() => setDeleting(null)} />
    </ScreenLayout>
  );
}
