// "/w/$workspaceId/templates/$templateId": one page template edited as a page: its cover, icon, name and
// description in the header, and its body (the page document of the same id) in the block editor.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useParams, useRouter } from '@tanstack/react-router';
import { TextSelection } from '@tiptap/pm/state';
import type * as Y from 'yjs';
import { getPageTemplate, updatePageTemplate, type TemplateRecord } from '../../documents/page-templates';
import { listRecentIcons, touchRecentIcon } from '../../documents/user-doc';
import type { PageEditor as EditorInstance } from '../../editor/core/create-editor';
import { CoverPicker } from '../../editor/page-header/cover-picker';
import { IconPicker } from '../../editor/page-header/icon-picker';
import { PageEditor } from '../../editor/page-editor';
import { pagePath } from '../../navigation/tree-actions/tree-actions';
import { Button } from '../../ui/button';
import { DropdownMenu } from '../../ui/dropdown-menu';
import { IconView } from '../../ui/icon-view';
import { showNotice } from '../../ui/notice';
import { Popover, PopoverContent, PopoverTrigger } from '../../ui/popover';
import { readOnlyProps } from '../../workspaces/read-only';
import { useWorkspace, useWorkspaceAccess } from '../../workspaces/workspace-provider';
import { CoverThumb } from '../folder-view/cover-thumb';
import { NodeLink } from '../folder-view/node-link';
import { TopBar } from '../shell/top-bar';
import { useIndexVersion } from '../shell/use-index-version';
import { DeleteTemplateDialog } from './delete-template-dialog';
import { templatePath } from './templates-screen';
import { templateName, TEMPLATE_TEXT, UNTITLED_TEMPLATE } from './template-texts';
import { useTemplateActions } from './use-template-actions';

export const TEMPLATE_BODY_FAILED = "This template's page can't be opened right now.";

/** Typed or pasted line breaks become spaces: a template name is one line. */
export const oneLineName = (text: string) => text.replace(/\r\n|[\r\n]/g, ' ');

function useTemplatePage(templateId: string): Y.Doc | null | { error: string } {
  const { docs } = useWorkspace();
  const [state, setState] = useState<Y.Doc | null | { error: string }>(null);
  useEffect(() => {
    let live = true;
    let release: (() => void) | null = null;
    setState(null);
    docs.openPage(templateId).then(
      (handle) => {
        release = () => handle.release();
        if (live) setState(handle.doc);
        else handle.release();
      },
      () => live && setState({ error: TEMPLATE_BODY_FAILED }),
    );
    return () => {
      live = false;
      release?.();
    };
  }, [docs, templateId]);
  return state;
}

function PickerButton({ label, children, picker, open, onOpenChange }: { label: string; children: ReactNode; picker: ReactNode; open: boolean; onOpenChange(open: boolean): void }) {
  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <button type="button" aria-label={label} className="rounded px-2 py-0.5 text-sm opacity-70 hover:bg-black/5 hover:opacity-100">
          {children}
        </button>
      </PopoverTrigger>
      <PopoverContent>{picker}</PopoverContent>
    </Popover>
  );
}

function TemplateHeader({ template, editable, onEnterBody, nameRef }: { template: TemplateRecord; editable: boolean; onEnterBody(): void; nameRef: React.RefObject<HTMLTextAreaElement | null> }) {
  const { indexDoc, userDoc } = useWorkspace();
  const [name, setName] = useState(template.name);
  const [description, setDescription] = useState(template.description ?? '');
  const [iconOpen, setIconOpen] = useState(false);
  const [coverOpen, setCoverOpen] = useState(false);
  const update = (patch: Parameters<typeof updatePageTemplate>[2]) => {
    if (editable) updatePageTemplate(indexDoc, template.id, patch);
  };
  // The name grows with its text instead of scrolling.
  useEffect(() => {
    const field = nameRef.current;
    if (!field) return;
    field.style.height = 'auto';
    field.style.height = field.scrollHeight + 'px';
  }, [name, nameRef]);
  const iconPicker = (
    <IconPicker
      recent={listRecentIcons(userDoc)}
      onPick={(icon) => {
        touchRecentIcon(userDoc, icon);
        update({ icon });
        setIconOpen(false);
      }}
      onRemove={template.icon ? () => (update({ icon: undefined }), setIconOpen(false)) : undefined}
    />
  );
  const coverPicker = <CoverPicker onPick={(cover) => (update({ cover }), setCoverOpen(false))} />;
  return (
    <div className="flex flex-col gap-2">
      {template.cover && (
        <div className="group relative">
          <CoverThumb cover={template.cover} className="h-48 w-full rounded-lg" />
          {editable && (
            <div className="absolute bottom-2 right-2 flex gap-1 rounded bg-white/90 text-neutral-800">
              <PickerButton label="Change cover" picker={coverPicker} open={coverOpen} onOpenChange={setCoverOpen}>
                Change cover
              </PickerButton>
              <button type="button" className="rounded px-2 py-0.5 text-sm" onClick={() => update({ cover: null })}>
                Remove cover
              </button>
            </div>
          )}
        </div>
      )}
      {template.icon &&
        (editable ? (
          <PickerButton label="Change icon" picker={iconPicker} open={iconOpen} onOpenChange={setIconOpen}>
            <IconView value={template.icon} size={48} />
          </PickerButton>
        ) : (
          <IconView value={template.icon} size={48} />
        ))}
      {editable && (
        <div className="flex gap-1">
          {!template.icon && (
            <PickerButton label="Add icon" picker={iconPicker} open={iconOpen} onOpenChange={setIconOpen}>
              Add icon
            </PickerButton>
          )}
          {!template.cover && (
            <PickerButton label="Add cover" picker={coverPicker} open={coverOpen && !template.cover} onOpenChange={setCoverOpen}>
              Add cover
            </PickerButton>
          )}
        </div>
      )}
      <textarea
        ref={nameRef}
        rows={1}
        aria-label="Template name"
        placeholder={UNTITLED_TEMPLATE}
        value={name}
        readOnly={!editable}
        onChange={(event) => {
          const value = oneLineName(event.target.value);
          setName(value);
          update({ name: value });
        }}
        onKeyDown={(event) => {
          const plain = !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
          if (event.nativeEvent.isComposing || !plain) return;
          if (event.key === 'Enter' || event.key === 'ArrowDown') {
            event.preventDefault();
            onEnterBody();
          }
        }}
        className="w-full resize-none overflow-hidden bg-transparent text-4xl font-bold outline-none"
      />
      {(editable || description !== '') && (
        <input
          aria-label="Template description"
          placeholder="Add a description…"
          value={description}
          readOnly={!editable}
          onChange={(event) => {
            setDescription(event.target.value);
            update({ description: event.target.value });
          }}
          className="w-full bg-transparent text-sm opacity-80 outline-none"
        />
      )}
    </div>
  );
}

function TemplateBody({ templateId, editable, onEditor, onLeaveTop }: { templateId: string; editable: boolean; onEditor(editor: EditorInstance | null): void; onLeaveTop(): void }) {
  const { workspaceId } = useWorkspace();
  const doc = useTemplatePage(templateId);
  const editor = useRef<EditorInstance | null>(null);
  // ArrowUp at the very start of the body goes back to the name.
  useEffect(() => {
    const dom = editor.current?.view.dom;
    if (!dom) return;
    const up = (event: KeyboardEvent) => {
      const view = editor.current?.view;
      if (!view || event.key !== 'ArrowUp' || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
      const start = TextSelection.atStart(view.state.doc);
      if (view.state.selection.empty && view.state.selection.from === start.from) {
        event.preventDefault();
        onLeaveTop();
      }
    };
    dom.addEventListener('keydown', up, true);
    return () => dom.removeEventListener('keydown', up, true);
  });
  if (doc && 'error' in doc) return <p role="alert">{doc.error}</p>;
  if (!doc) return <div aria-busy="true" className="h-24" />;
  return (
    <div
      className="min-h-[40vh] cursor-text pb-24"
      onMouseDown={(event) => {
        // A click on the empty space around the body puts the caret at its end.
        const view = editor.current?.view;
        if (!view || view.dom.contains(event.target as Node)) return;
        event.preventDefault();
        view.dispatch(view.state.tr.setSelection(TextSelection.atEnd(view.state.doc)));
        view.focus();
      }}
    >
      <PageEditor key={templateId} doc={doc} pageKey={workspaceId + ':' + templateId} readOnly={!editable}
        onEditor={(instance) => {
          editor.current = instance;
          onEditor(instance);
        }}
      />
    </div>
  );
}

export function TemplateEditorScreen({ notFound }: { notFound: ReactNode }) {
  const { templateId } = useParams({ strict: false }) as { templateId: string };
  const { workspaceId, indexDoc } = useWorkspace();
  const { reason } = useWorkspaceAccess();
  const actions = useTemplateActions();
  const router = useRouter();
  useIndexVersion(indexDoc);
  const [deleting, setDeleting] = useState(false);
  const editor = useRef<EditorInstance | null>(null);
  const nameRef = useRef<HTMLTextAreaElement | null>(null);
  const template = getPageTemplate(indexDoc, templateId);
  if (!template) return <>{notFound}</>;
  const editable = reason === null;
  const locked = readOnlyProps(reason);
  const name = templateName(template.name);
  const templatesPath = '/w/' + encodeURIComponent(workspaceId) + '/templates/';
  const usePage = async () => {
    if (!editable) return;
    const pageId = await actions.newPageFromTemplate({ templateId: template.id });
    router.history.push(pagePath(workspaceId, { id: pageId, kind: 'page' }));
  };
  const intoBody = () => {
    const view = editor.current?.view;
    if (!view) return;
    view.dispatch(view.state.tr.setSelection(TextSelection.atStart(view.state.doc)));
    view.focus();
  };
  const toName = () => {
    const field = nameRef.current;
    if (!field) return;
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  };
  const disabledEntry = reason ? { disabled: true, disabledReason: locked.title } : {};

  return (
    <div data-screen="template" className="flex h-full flex-col">
      <TopBar
        title={
          <nav aria-label="Breadcrumb" className="flex min-w-0 items-center gap-1 text-sm">
            <NodeLink href={templatesPath} className="hover:underline">
              {TEMPLATE_TEXT.title}
            </NodeLink>
            <span className="opacity-50">/</span>
            <span className={`truncate ${template.name === '' ? 'text-neutral-400' : ''}`}>{name}</span>
          </nav>
        }
        actions={
          <DropdownMenu
            align="end"
            trigger={
              <Button variant="ghost" size="sm" aria-label="Template actions">
                ⋯
              </Button>
            }
            entries={[
              { kind: 'checkbox', label: 'Full width', checked: template.fullWidth === true, ...disabledEntry, onCheckedChange: (on) => editable && updatePageTemplate(indexDoc, template.id, { fullWidth: on }) },
              {
                label: 'Duplicate',
                ...disabledEntry,
                onSelect: async () => {
                  if (!editable) return;
                  const copy = await actions.duplicatePageTemplate({ templateId: template.id });
                  showNotice(TEMPLATE_TEXT.duplicated);
                  router.history.push(templatePath(workspaceId, copy));
                },
              },
              { label: 'Delete', destructive: true, ...disabledEntry, onSelect: () => editable && setDeleting(true) },
            ]}
          />
        }
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className={`mx-auto flex w-full flex-col gap-4 px-6 py-6 ${template.fullWidth ? 'max-w-none' : 'max-w-3xl'}`}>
          <div role="status" className="flex flex-wrap items-center gap-2 rounded-md bg-amber-100 px-3 py-2 text-sm dark:bg-amber-900/40">
            <span>
              <strong>Editing template</strong> · Changes apply to future pages created from this template.
            </span>
            <span className="flex-1" />
            <Button size="sm" {...locked} onClick={() => void usePage()}>
              Use template
            </Button>
            <Button size="sm" variant="ghost" onClick={() => router.history.push(templatesPath)}>
              Back to templates
            </Button>
          </div>
          <TemplateHeader key={template.id} template={template} editable={editable} onEnterBody={intoBody} nameRef={nameRef} />
          <TemplateBody templateId={template.id} editable={editable} onEditor={(instance) => (editor.current = instance)} onLeaveTop={toName} />
        </div>
      </div>
      <DeleteTemplateDialog template={deleting ? template : null} actions={actions} onClose={() => setDeleting(false)} onDeleted={() => router.history.push(templatesPath)} />
    </div>
  );
}
