// The question before a page template is removed for good.
import { ConfirmDialog } from '../shell/confirm-dialog';
import { showNotice } from '../../ui/notice';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { deleteQuestion, TEMPLATE_TEXT } from './template-texts';
import type { TemplateActions } from './use-template-actions';

export function DeleteTemplateDialog({ template, actions, onClose, onDeleted }: { template: { id: string; name: string } | null; actions: TemplateActions; onClose(): void; onDeleted?: () => void }) {
  const { workspaceId } = useWorkspace();
  return (
    <ConfirmDialog
      open={template !== null}
      onOpenChange={(open) => !open && onClose()}
      title={deleteQuestion(template?.name ?? '')}
      description={TEMPLATE_TEXT.deleteText}
      confirmLabel={TEMPLATE_TEXT.deleteButton}
      onConfirm={async () => {
        if (!template) return;
        await actions.removePageTemplate({ workspaceId, templateId: template.id });
        showNotice(TEMPLATE_TEXT.deleted);
        onDeleted?.();
      }}
    />
  );
}
