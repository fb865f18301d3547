// The route "/w/$workspaceId/d/$dbId/t/$templateId": one row template edited as a page: whether new rows use it,
// its name, the title new rows get, the cells they start with and the page content they copy.
import { useRef, useState } from 'react';
import { useNavigate, useParams } from '@tanstack/react-router';
import type { PageEditor as EditorInstance } from '../../../editor/core/create-editor';
import { PageEditor } from '../../../editor/page-editor';
import { useWorkspace } from '../../../workspaces/workspace-provider';
import { DropdownMenu } from '../../../ui/dropdown-menu';
import { READ_ONLY_TYPES, type PropertyRecord, type RowRecord, type RowTemplate } from '../../layout';
import { ME_MARKER, TODAY_MARKER } from '../../templates-read';
import { DatabaseProvider, useDatabase, useSnapshot } from '../database-context';
import { DatabaseDocGate, databaseNavigation } from '../database-screen';
import { useHeldDoc } from '../use-documents';
import { focusStart, PropertyLine } from '../row/row-panel';
import { CoverBand, CoverMenu, IconMenu } from '../row/row-look';
import { DeleteTemplateDialog, duplicateTemplate, UNTITLED_TEMPLATE } from './templates-menu';

export const TEMPLATE_GONE = 'This template is no longer there.';
export const TEMPLATE_PAGE_FAILED = "This template's page can't be opened right now.";
export const DEFAULT_TITLE_PLACEHOLDER = 'Default title for new rows (supports {{date}})…';

const oneLine = (text: string) => text.replace(/[\r\n]+/g, ' ');

export function TemplateEditorScreen() {
  const { workspaceId, dbId, templateId } = useParams({ strict: false }) as { workspaceId: string; dbId: string; templateId: string };
  const navigate = useNavigate();
  const nav = databaseNavigation(navigate, workspaceId, dbId);
  return (
    <DatabaseDocGate dbId={dbId}>
      {(doc) => (
        <main data-screen="database-template" data-database-id={dbId} className="h-full overflow-y-auto">
          <DatabaseProvider dbId={dbId} dbDoc={doc}>
            <TemplateEditor templateId={templateId} onBack={() => nav.openDatabase()} onOpenTemplate={nav.openTemplate} />
          </DatabaseProvider>
        </main>
      )}
    </DatabaseDocGate>
  );
}

export interface TemplateEditorProps {
  templateId: string;
  onBack: () => void;
  onOpenTemplate: (templateId: string) => void;
}

export function TemplateEditor({ templateId, onBack, onOpenTemplate }: TemplateEditorProps) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const template = snapshot.templates.find((candidate) => candidate.id === templateId);
  const [deleting, setDeleting] = useState<RowTemplate | null>(null);
  const editor = useRef<EditorInstance | null>(null);
  if (!template) {
    return (
      <div className="p-6">
        <p className="opacity-70">{TEMPLATE_GONE}</p>
        <button type="button" onClick={onBack}>
          Back to database
        </button>
      </div>
    );
  }
  const isDefault = snapshot.defaultTemplateId === template.id;
  const intoBody = () => focusStart(editor.current);
  return (
    <div className="mx-auto flex max-w-3xl flex-col gap-3 p-6" data-template-editor={template.id}>
      <div role="region" aria-label="Editing template" className="flex items-center gap-3 rounded bg-amber-100 px-3 py-2 text-sm dark:bg-amber-900/40">
        <span className="font-medium">Editing template</span>
        <label className="flex items-center gap-1">
          <input
            type="checkbox"
            role="switch"
            checked={isDefault}
            disabled={db.readOnly}
            onChange={(event) => void db.actions.setDefaultTemplate(event.target.checked ? template.id : null)}
          />
          Default for new rows
        </label>
        <span className="ml-auto" />
        {!db.readOnly && (
          <DropdownMenu
            align="end"
            trigger={
              <button type="button" aria-label="Template actions" className="px-1">
                ⋯
              </button>
            }
            entries={[
              {
                key: 'duplicate',
                label: 'Duplicate',
                onSelect: () => {
                  const copy = duplicateTemplate(db.actions, template.id);
                  if (copy) onOpenTemplate(copy);
                },
              },
              { key: 'delete', label: 'Delete', destructive: true, onSelect: () => setDeleting(template) },
            ]}
          />
        )}
        <button type="button" onClick={onBack}>
          Back to database
        </button>
      </div>
      <CoverBand cover={template.cover} />
      {!db.readOnly && (
        <div className="flex gap-2 text-sm opacity-70">
          <IconMenu icon={template.icon} onIcon={(icon) => void db.actions.updateTemplate(template.id, { icon })} />
          <CoverMenu cover={template.cover} onCover={(cover) => void db.actions.updateTemplate(template.id, { cover })} />
        </div>
      )}
      {template.icon && <span className="text-4xl">{template.icon}</span>}
      <TemplateName key={template.id} template={template} onEnter={intoBody} />
      <DefaultTitle key={'title:' + template.id} template={template} />
      <TemplateCells template={template} />
      <TemplatePage templateId={template.id} onEditor={(instance) => (editor.current = instance)} />
      <DeleteTemplateDialog template={deleting} onClose={() => setDeleting(null)} onDeleted={onBack} />
    </div>
  );
}

function TemplateName({ template, onEnter }: { template: RowTemplate; onEnter: () => void }) {
  const { actions, readOnly } = useDatabase();
  const [name, setName] = useState(template.name);
  return (
    <input
      aria-label="Template name"
      placeholder={UNTITLED_TEMPLATE}
      value={name}
      readOnly={readOnly}
      onChange={(event) => {
        const value = oneLine(event.target.value);
        setName(value);
        actions.updateTemplate(template.id, { name: value });
      }}
      onKeyDown={(event) => {
        const plain = !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
        if ((event.key === 'Enter' || event.key === 'ArrowDown') && plain) {
          event.preventDefault();
          onEnter();
        }
      }}
      className="w-full bg-transparent text-3xl font-bold outline-none"
    />
  );
}

function DefaultTitle({ template }: { template: RowTemplate }) {
  const { actions, readOnly } = useDatabase();
  const [title, setTitle] = useState(template.defaultTitle ?? '');
  return (
    <input
      aria-label="Default row title"
      placeholder={DEFAULT_TITLE_PLACEHOLDER}
      value={title}
      readOnly={readOnly}
      onChange={(event) => {
        const value = oneLine(event.target.value);
        setTitle(value);
        actions.updateTemplate(template.id, { defaultTitle: value === '' ? null : value });
      }}
      className="w-full rounded border border-black/10 px-2 py-1 text-sm"
    />
  );
}

/** The markers a template cell may hold instead of a value, per property type. */
const MARKERS: Partial<Record<PropertyRecord['type'], { value: string; shown: string; label: string; tip: string }>> = {
  date: { value: TODAY_MARKER, shown: 'Today (when created)', label: "Use today's date", tip: "Use today's date when a row is created" },
  person: { value: ME_MARKER, shown: 'Me (creator)', label: 'Use creator', tip: 'Assign the person who creates the row' },
};

/** The template's cells as a row the cell editors can work on; markers are left out and shown by name. */
function templateRow(template: RowTemplate): RowRecord {
  const cells: Record<string, unknown> = {};
  for (const [propId, value] of Object.entries(template.cells)) if (value !== TODAY_MARKER && value !== ME_MARKER) cells[propId] = value;
  return { id: template.id, order: template.order, createdAt: template.createdAt, createdBy: template.createdBy, editedAt: template.updatedAt, editedBy: template.createdBy, cells };
}

function TemplateCells({ template }: { template: RowTemplate }) {
  const db = useDatabase();
  const snapshot = useSnapshot();
  const [editing, setEditing] = useState<string | null>(null);
  const row = templateRow(template);
  const properties = snapshot.properties.filter((property) => property.type !== 'title' && !READ_ONLY_TYPES.has(property.type));
  return (
    <section aria-label="Template properties" className="flex flex-col gap-1">
      {properties.map((property) => {
        const marker = MARKERS[property.type];
        const stored = template.cells[property.id];
        const empty = stored === undefined && property.type !== 'checkbox';
        return (
          <PropertyLine
            key={property.id}
            property={property}
            row={row}
            writable={!db.readOnly}
            store={(value) => db.actions.setTemplateCell(template.id, property.id, value)}
            target={{
              set: (value) => db.actions.setTemplateCell(template.id, property.id, value),
              createOption(name, multiple) {
                let made: string | undefined;
                db.actions.together(() => {
                  made = db.actions.addOption(property.id, { name });
                  if (!made) return;
                  const chosen = Array.isArray(row.cells[property.id]) ? (row.cells[property.id] as string[]) : [];
                  db.actions.setTemplateCell(template.id, property.id, multiple ? [...chosen, made] : made);
                });
                return made;
              },
            }}
            editing={editing === property.id}
            onEditing={(on) => setEditing(on ? property.id : null)}
            shown={marker && stored === marker.value ? marker.shown : empty ? <span className="opacity-50">Empty</span> : undefined}
          >
            {marker && !db.readOnly && stored !== marker.value && (
              <button type="button" aria-label={marker.label} title={marker.tip} className="text-xs opacity-70 hover:opacity-100" onClick={() => db.actions.setTemplateCell(template.id, property.id, marker.value)}>
                {marker.shown}
              </button>
            )}
          </PropertyLine>
        );
      })}
    </section>
  );
}

function TemplatePage({ templateId, onEditor }: { templateId: string; onEditor: (editor: EditorInstance | null) => void }) {
  const { docs, workspaceId } = useWorkspace();
  const { readOnly } = useDatabase();
  const doc = useHeldDoc(() => docs.openPage(templateId), workspaceId + ':' + templateId, TEMPLATE_PAGE_FAILED);
  if (doc && 'error' in doc) return <p role="alert">{doc.error}</p>;
  if (!doc) return <div aria-busy="true" className="h-24" />;
  return <PageEditor key={templateId} doc={doc} pageKey={workspaceId + ':' + templateId} readOnly={readOnly} onEditor={onEditor} />;
}
