// The toolbar's row templates: the "Row templates" list (open, set or unset the default, duplicate, delete) and the
// "New row" menu (a blank page, a row from a chosen template, a new template). Templates open in their own editor.
import { useState } from 'react';
import type { RowTemplate } from '../../layout';
import { Dialog, DialogContent } from '../../../ui/dialog';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { Popover, PopoverContent, PopoverTrigger } from '../../../ui/popover';
import { showNotice } from '../../../ui/notice';
import { useDatabase, useSnapshot } from '../database-context';

export const UNTITLED_TEMPLATE = 'Untitled template';
export const DELETE_TEMPLATE_BODY = "This removes the template permanently. Rows already created from it won't be affected.";

export const templateName = (template: RowTemplate): string => template.name || UNTITLED_TEMPLATE;

function TemplateLabel({ template }: { template: RowTemplate }) {
  return (
    <>
      {template.icon && <span aria-hidden="true">{template.icon} </span>}
      {templateName(template)}
    </>
  );
}

/** Asks before a template is removed for good (templates are outside undo). */
export function DeleteTemplateDialog({ template, onClose, onDeleted }: { template: RowTemplate | null; onClose: () => void; onDeleted?: () => void }) {
  const { actions } = useDatabase();
  return (
    <Dialog open={template !== null} onOpenChange={(open) => !open && onClose()}>
      {template && (
        <DialogContent role="alertdialog" title="Delete template" description={DELETE_TEMPLATE_BODY}>
          <div className="mt-4 flex justify-end gap-2 text-sm">
            <button type="button" onClick={onClose}>
              Cancel
            </button>
            <button
              type="button"
              className="text-red-600"
              onClick={() => {
                if (actions.deleteTemplate(template.id)) {
                  showNotice('Template deleted');
                  onDeleted?.();
                }
                onClose();
              }}
            >
              Delete template
            </button>
          </div>
        </DialogContent>
      )}
    </Dialog>
  );
}

export function duplicateTemplate(actions: ReturnType<typeof useDatabase>['actions'], id: string): string | undefined {
  const copy = actions.duplicateTemplate(id);
  if (copy) showNotice('Template duplicated');
  return copy;
}

export function RowTemplatesMenu({ openTemplate }: { openTemplate: (templateId: string) => void }) {
  const { actions, readOnly } = useDatabase();
  const { templates, defaultTemplateId } = useSnapshot();
  const [open, setOpen] = useState(false);
  const [deleting, setDeleting] = useState<RowTemplate | null>(null);
  const go = (id: string) => {
    setOpen(false);
    openTemplate(id);
  };
  return (
    <>
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <button type="button" className="rounded px-2 py-1 text-sm hover:bg-black/5">
            Row templates
          </button>
        </PopoverTrigger>
        <PopoverContent aria-label="Row templates" className="flex w-72 flex-col gap-1">
          {templates.map((template) => (
            <div key={template.id} className="flex items-center gap-1" data-template={template.id}>
              <button type="button" className="min-w-0 flex-1 truncate rounded px-1 py-0.5 text-left hover:bg-black/5" onClick={() => go(template.id)}>
                <TemplateLabel template={template} />
                {template.id === defaultTemplateId && <span className="ml-1 text-xs opacity-60">Default</span>}
              </button>
              {!readOnly && (
                <DropdownMenu
                  trigger={
                    <button type="button" aria-label={'Options of ' + templateName(template)} className="px-1 opacity-60">
                      ⋯
                    </button>
                  }
                  entries={[
                    template.id === defaultTemplateId
                      ? { key: 'default', label: 'Unset default', onSelect: () => void actions.setDefaultTemplate(null) }
                      : { key: 'default', label: 'Set as default', onSelect: () => void actions.setDefaultTemplate(template.id) },
                    { key: 'duplicate', label: 'Duplicate', onSelect: () => void duplicateTemplate(actions, template.id) },
                    { key: 'delete', label: 'Delete template', destructive: true, onSelect: () => setDeleting(template) },
                  ]}
                />
              )}
            </div>
          ))}
          {!readOnly && (
            <button
              type="button"
              className="mt-1 self-start rounded px-1 py-0.5 hover:bg-black/5"
              onClick={() => {
                const id = actions.addTemplate({ name: '' });
                if (id) go(id);
              }}
            >
              New template
            </button>
          )}
        </PopoverContent>
      </Popover>
      <DeleteTemplateDialog template={deleting} onClose={() => setDeleting(null)} />
    </>
  );
}

export interface NewRowMenuProps {
  /** Adds a row: from the default template, from a chosen one, or blank (null). */
  addRow: (template?: string | null) => void;
  openTemplate: (templateId: string) => void;
}

export function NewRowMenu({ addRow, openTemplate }: NewRowMenuProps) {
  const db = useDatabase();
  const { templates } = useSnapshot();
  return (
    <span className="flex items-center">
      <button type="button" disabled={db.readOnly} title={db.readOnlyHint ?? undefined} onClick={() => addRow()} className="rounded-l bg-blue-600 px-2 py-1 text-sm text-white disabled:opacity-40">
        New row
      </button>
      <DropdownMenu
        align="end"
        trigger={
          <button type="button" aria-label="Start a row from…" disabled={db.readOnly} className="rounded-r border-l border-white/30 bg-blue-600 px-1 py-1 text-sm text-white disabled:opacity-40">
            ▾
          </button>
        }
        entries={[
          { key: 'blank', label: 'Blank page', onSelect: () => addRow(null) },
          ...(templates.length > 0
            ? [
                { kind: 'label' as const, key: 'use', label: 'Use template:' },
                ...templates.map((template) => ({ key: template.id, label: <TemplateLabel template={template} />, onSelect: () => addRow(template.id) })),
              ]
            : []),
          { kind: 'separator' as const, key: 'sep' },
          {
            key: 'new',
            label: 'New template',
            onSelect: () => {
              const id = db.actions.addTemplate({ name: '' });
              if (id) openTemplate(id);
            },
          },
        ]}
      />
    </span>
  );
}
