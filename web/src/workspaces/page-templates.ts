// What people do with page templates: new pages from a template or a built-in starter, a template applied to an
// empty page, a page saved as a template, templates duplicated and removed. The index-document records live in
// documents/page-templates.ts; copying content (new ids, the day for "{{date}}") is the editor's template copy.

import type { Node as PMNode } from '@tiptap/pm/model';
import type * as Y from 'yjs';
import type { DocManager } from '../documents/doc-manager';
import {
  createPageTemplate,
  deletePageTemplate,
  fillDate,
  getPageTemplate,
} from '../documents/page-templates';
import { inheritEncryption } from '../documents/inherit-encryption';
import { createNode, setEncrypted } from '../documents/tree-changes';
import { getNode, isInTrash } from '../documents/tree-queries';
import { getEncryptNewPages } from '../documents/user-doc';
import { markdownToBlocks } from '../editor/convert';
import { isEmptyPage, replacePageContent, seedPage } from '../editor/edits/page-content';
import { templateCopy } from '../editor/edits/template-copy';
import { pageFragment, readPage, writeFragment } from '../editor/schema';
import { pageDocName } from '../model/doc-name';
import { nodesMap, readSettingsMap, type NodeCover, type NodeOrigin } from '../model/node-record';
import { ORIGIN_LOCAL } from '../documents/origins';

export interface StarterTemplate {
  id: string;
  name: string;
  description: string;
  icon: string;
  defaultTitle: string;
  markdown: string;
}

// "<br>" stands for an empty line, bullet or task: Markdown has no empty list item of its own.
const h2 = (title: string, after: 'line' | 'bullet' | 'task') => `## ${title}\n\n${after === 'line' ? '<br>' : after === 'bullet' ? '- <br>' : '- [ ] <br>'}\n`;

export const STARTER_TEMPLATES: readonly StarterTemplate[] = [
  {
    id: 'meeting-notes',
    name: 'Meeting Notes',
    description: 'Capture attendees, agenda, discussion notes, and follow-up action items.',
    icon: '📝',
    defaultTitle: 'Meeting Notes — {{date}}',
    markdown: [h2('Attendees', 'bullet'), h2('Agenda', 'bullet'), h2('Notes', 'bullet'), h2('Action items', 'task')].join('\n'),
  },
  {
    id: 'brainstorm',
    name: 'Brainstorm',
    description: 'Frame a question, collect ideas freely, and record decisions and next steps.',
    icon: '💡',
    defaultTitle: 'Brainstorm — {{date}}',
    markdown: [h2('Question to answer', 'line'), h2('Ideas', 'bullet'), h2('Decisions & next steps', 'task')].join('\n'),
  },
  {
    id: 'project-brief',
    name: 'Project Brief',
    description: 'Align on overview, goals, scope, key milestones, and open questions.',
    icon: '🎯',
    defaultTitle: 'Project Brief',
    markdown: [h2('Overview', 'line'), h2('Goals', 'bullet'), h2('Scope', 'bullet'), h2('Milestones', 'task'), h2('Open questions', 'bullet')].join('\n'),
  },
  {
    id: 'weekly-review',
    name: 'Weekly Review',
    description: 'Reflect on highlights, what worked, what to improve, and next week’s priorities.',
    icon: '📅',
    defaultTitle: 'Weekly Review — {{date}}',
    markdown: [h2('Highlights', 'bullet'), h2('What worked', 'bullet'), h2('What to improve', 'bullet'), h2('Priorities for next week', 'task')].join('\n'),
  },
];

export interface TemplateActionDeps {
  index: Y.Doc;
  docs: Pick<DocManager, 'openPage' | 'discard'>;
  userId: string;
  workspaceId: string;
  /** Deletes a stored document from the local store. */
  deleteDoc?: (name: string) => Promise<unknown>;
  /** Today as the person's calendar has it. */
  today?: () => string;
  /** The person's user document: whether they asked for encrypted new pages. */
  user?: Y.Doc;
  /** Whether this workspace's encrypted pages are open on this device. */
  encryptedPagesOpen?: () => boolean;
  /** Tells the person why a page that should be encrypted is not. */
  notify?: (message: string) => void;
}

export const localDay = (date = new Date()): string =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;

function starterOf(id: string): StarterTemplate {
  const starter = STARTER_TEMPLATES.find((entry) => entry.id === id);
  if (!starter) throw new Error('Unknown starter template: ' + id);
  return starter;
}

export function pageTemplateActions(deps: TemplateActionDeps) {
  const { index, docs } = deps;
  const dayOf = (today?: string) => today ?? deps.today?.() ?? localDay();

  /** The inbox folder when it is a folder outside the trash, else the root. */
  function defaultParent(): string | null {
    const inbox = readSettingsMap(index).inboxFolderId;
    if (!inbox) return null;
    const node = getNode(index, inbox);
    return node && node.kind === 'folder' && !isInTrash(index, inbox) ? inbox : null;
  }

  /** Writes into a page document: the content when there is some, else one empty paragraph. */
  async function writePage(pageId: string, content: PMNode | null): Promise<void> {
    const page = await docs.openPage(pageId);
    try {
      if (content) writeFragment(pageFragment(page.doc), content, ORIGIN_LOCAL);
      else seedPage(page.doc);
    } finally {
      page.release();
    }
  }

  /** A template's content copied for the day (null for an empty template page). */
  async function copyOfTemplate(templateId: string, day: string | null, stripDatabases = false): Promise<{ doc: PMNode; strippedDatabases: number } | null> {
    const source = await docs.openPage(templateId);
    try {
      if (isEmptyPage(source.doc)) return null;
      const content = readPage(source.doc);
      return day === null ? templateCopy(content, { today: '{{date}}', stripDatabases }) : templateCopy(content, { today: day, stripDatabases });
    } finally {
      source.release();
    }
  }

  /**
   * The new page with its title, icon, cover and width, in one transaction of the index document; under an
   * encrypted parent it is encrypted as any new page is, before its content is written.
   */
  function newPage(
    title: string,
    icon: string | undefined,
    parentId: string | null | undefined,
    extra: { cover?: NodeCover; fullWidth?: boolean; origin?: NodeOrigin; mode?: 'canvas' } = {},
  ): string {
    let id = '';
    let notice: string | undefined;
    index.transact(() => {
      const parent = parentId !== undefined ? parentId : defaultParent();
      id = createNode(index, { kind: 'page', parentId: parent, title, icon, cover: extra.cover, origin: extra.origin, mode: extra.mode, userId: deps.userId }).id;
      if (extra.fullWidth) nodesMap(index).get(id)?.set('fullWidth', true);
      const inherited = inheritEncryption(parent === null ? null : (getNode(index, parent) ?? null), {
        encryptNewPages: deps.user ? getEncryptNewPages(deps.user) : false,
        pagesOpen: deps.encryptedPagesOpen?.() ?? false,
      });
      if (inherited.encrypted) setEncrypted(index, [id], true);
      notice = inherited.notice;
    }, ORIGIN_LOCAL);
    if (notice) deps.notify?.(notice);
    return id;
  }

  return {
    defaultParent,

    /** `title`, `origin` and `mode` stand for what a program creating the page (the agent) says of it. */
    async newPageFromTemplate(input: {
      templateId: string;
      parentId?: string | null;
      today?: string;
      title?: string;
      origin?: NodeOrigin;
      mode?: 'canvas';
    }): Promise<string> {
      const template = getPageTemplate(index, input.templateId);
      if (!template) throw new Error('Unknown page template: ' + input.templateId);
      const day = dayOf(input.today);
      const pageId = newPage(input.title ?? fillDate(template.name, day), template.icon, input.parentId, {
        cover: template.cover,
        fullWidth: template.fullWidth,
        origin: input.origin,
        mode: input.mode,
      });
      const copy = await copyOfTemplate(template.id, day);
      await writePage(pageId, copy?.doc ?? null);
      return pageId;
    },

    async newPageFromStarter(input: { starterId: string; parentId?: string | null; today?: string }): Promise<string> {
      const starter = starterOf(input.starterId);
      const day = dayOf(input.today);
      const pageId = newPage(fillDate(starter.defaultTitle, day), starter.icon, input.parentId);
      await writePage(pageId, templateCopy(markdownToBlocks(starter.markdown), { today: day }).doc);
      return pageId;
    },

    async addStarterTemplate(input: { starterId: string }): Promise<string> {
      const starter = starterOf(input.starterId);
      const record = createPageTemplate(index, { name: starter.name, description: starter.description, icon: starter.icon, userId: deps.userId });
      await writePage(record.id, markdownToBlocks(starter.markdown));
      return record.id;
    },

    /** Fills an empty page; text that reaches the page meanwhile (another tab) is never replaced. */
    async applyTemplateToPage(input: { pageId: string; templateId: string; today?: string }): Promise<boolean> {
      const template = getPageTemplate(index, input.templateId);
      const node = getNode(index, input.pageId);
      if (!template || !node || node.kind !== 'page') return false;
      const day = dayOf(input.today);
      const copy = await copyOfTemplate(template.id, day);
      const page = await docs.openPage(input.pageId);
      try {
        let applied = false;
        // The emptiness check and the replacement are one transaction of the page document.
        page.doc.transact(() => {
          if (!isEmptyPage(page.doc)) return;
          applied = true;
          if (copy) replacePageContent(page.doc, copy.doc, ORIGIN_LOCAL);
        }, ORIGIN_LOCAL);
        if (!applied) return false;
      } finally {
        page.release();
      }
      const current = getNode(index, input.pageId);
      if (!current) return true;
      index.transact(() => {
        const map = nodesMap(index).get(input.pageId);
        if (!map) return;
        if (current.title.trim() === '') map.set('title', fillDate(template.name, day).trim());
        if (!current.icon && template.icon) map.set('icon', template.icon);
        if (!current.cover && template.cover) map.set('cover', { ...template.cover });
        if (template.fullWidth) map.set('fullWidth', true);
        map.set('updatedAt', Date.now());
      }, ORIGIN_LOCAL);
      return true;
    },

    async saveAsTemplate(input: { pageId: string; name?: string }): Promise<{ templateId: string; strippedDatabases: number }> {
      const node = getNode(index, input.pageId);
      if (!node || node.kind !== 'page') throw new Error('Unknown page: ' + input.pageId);
      const page = await docs.openPage(input.pageId);
      let copy: { doc: PMNode; strippedDatabases: number } | null = null;
      try {
        // Dates stay as written: the template fills them in when it is used.
        if (!isEmptyPage(page.doc)) copy = templateCopy(readPage(page.doc), { today: '{{date}}', stripDatabases: true });
      } finally {
        page.release();
      }
      const name = (input.name ?? node.title).trim() || 'Untitled template';
      const record = createPageTemplate(index, { name, icon: node.icon, cover: node.cover, fullWidth: node.fullWidth, userId: deps.userId });
      await writePage(record.id, copy?.doc ?? null);
      return { templateId: record.id, strippedDatabases: copy?.strippedDatabases ?? 0 };
    },

    async duplicatePageTemplate(input: { templateId: string }): Promise<string> {
      const template = getPageTemplate(index, input.templateId);
      if (!template) throw new Error('Unknown page template: ' + input.templateId);
      const record = createPageTemplate(index, {
        name: template.name ? template.name + ' copy' : 'Copy',
        description: template.description,
        icon: template.icon,
        cover: template.cover,
        fullWidth: template.fullWidth,
        after: template.id,
        userId: deps.userId,
      });
      const copy = await copyOfTemplate(template.id, null);
      await writePage(record.id, copy?.doc ?? null);
      return record.id;
    },

    async removePageTemplate(input: { workspaceId: string; templateId: string }): Promise<boolean> {
      const existed = deletePageTemplate(index, input.templateId);
      const name = pageDocName(input.workspaceId, input.templateId);
      await docs.discard(name);
      await deps.deleteDoc?.(name);
      return existed;
    },
  };
}
