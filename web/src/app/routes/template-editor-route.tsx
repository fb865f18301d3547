// "/w/$workspaceId/templates/$templateId": the page-template editor, or the workspace's not-found screen for an
// unknown template.
import { TemplateEditorScreen } from '../page-templates/template-editor-screen';
import { NotFoundScreen } from './not-found';

export function TemplateEditorRoute() {
  return <TemplateEditorScreen notFound={<NotFoundScreen />} />;
}
