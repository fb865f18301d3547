// "Save as template": a database's row becomes a template of that database, any other page a workspace page
// template. Both leave inline databases out and say so.
import type * as Y from 'yjs';
import type { DocManager } from '../../documents/doc-manager';
import { getNode, isRow } from '../../documents/tree-queries';
import { copyRowPageToTemplate } from '../../databases/screens/templates/template-page';
import { templateFromRow } from '../../databases/template-ops';
import { pageTemplateActions } from '../../workspaces/page-templates';

export interface SaveTemplateDeps {
  workspaceId: string;
  index: Y.Doc;
  user: Y.Doc;
  userId: string;
  docs: Pick<DocManager, 'openPage' | 'openDatabase' | 'discard'>;
}

/** The notice after saving a template; inline databases are left out of it. */
export function savedAsTemplateText(omittedDatabases: number): string {
  if (omittedDatabases === 0) return 'Saved as template';
  return omittedDatabases === 1 ? 'Saved as template (1 inline database omitted)' : `Saved as template (${omittedDatabases} inline databases omitted)`;
}

/** Saves the page as a template; the notice's text and where its "Edit" goes. */
export async function saveAsTemplate(deps: SaveTemplateDeps, pageId: string): Promise<{ message: string; editPath: string }> {
  const base = '/w/' + encodeURIComponent(deps.workspaceId);
  const dbId = isRow(deps.index, pageId) ? getNode(deps.index, pageId)?.parentId : null;
  if (!dbId) {
    const saved = await pageTemplateActions({ index: deps.index, docs: deps.docs, userId: deps.userId, workspaceId: deps.workspaceId, user: deps.user }).saveAsTemplate({ pageId });
    return { message: savedAsTemplateText(saved.strippedDatabases), editPath: base + '/templates/' + encodeURIComponent(saved.templateId) };
  }
  const db = await deps.docs.openDatabase(dbId);
  let templateId: string;
  try {
    templateId = templateFromRow(
      { indexDoc: deps.index, dbDoc: db.doc, dbId, userId: deps.userId, now: Date.now, locale: 'en-US', timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone },
      pageId,
    );
  } finally {
    db.release();
  }
  const omitted = await copyRowPageToTemplate(deps.docs, pageId, templateId);
  return { message: savedAsTemplateText(omitted), editPath: base + '/d/' + encodeURIComponent(dbId) + '/t/' + encodeURIComponent(templateId) };
}
