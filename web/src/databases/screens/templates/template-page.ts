// A row template's page content is the page document named by the template's id. A row made from the template, or
// given it by "Use template:", gets a copy of it (fresh block ids, the day for "{{date}}") while its own page is
// still empty; a row someone already wrote in keeps what it has.
import type { DocManager } from '../../../documents/doc-manager';
import { ORIGIN_LOCAL } from '../../../documents/origins';
import { isEmptyPage, replacePageContent, templateCopy, templateFromPage } from '../../../editor/edits';
import { readPage } from '../../../editor/schema';

/** Copies the template's page into the row's page; false when the template is empty or the row's page is not. */
export async function copyTemplatePage(docs: Pick<DocManager, 'openPage'>, templateId: string, rowId: string, day: string): Promise<boolean> {
  const template = await docs.openPage(templateId);
  try {
    const copy = templateFromPage(template.doc, day);
    if (!copy) return false;
    const row = await docs.openPage(rowId);
    try {
      if (!isEmptyPage(row.doc)) return false;
      replacePageContent(row.doc, copy.doc, ORIGIN_LOCAL);
      return true;
    } finally {
      row.release();
    }
  } finally {
    template.release();
  }
}

/**
 * A row's page copied into the page of the template made from it, dates left as written and inline databases left
 * out (a template cannot hold them); how many were left out.
 */
export async function copyRowPageToTemplate(docs: Pick<DocManager, 'openPage'>, rowId: string, templateId: string): Promise<number> {
  const row = await docs.openPage(rowId);
  try {
    if (isEmptyPage(row.doc)) return 0;
    const copy = templateCopy(readPage(row.doc), { today: '{{date}}', stripDatabases: true });
    const template = await docs.openPage(templateId);
    try {
      replacePageContent(template.doc, copy.doc, ORIGIN_LOCAL);
    } finally {
      template.release();
    }
    return copy.strippedDatabases;
  } finally {
    row.release();
  }
}
