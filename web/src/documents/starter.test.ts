import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { applyStarter, WELCOME_CANVAS_NOTE } from './starter';
import { renderTree } from './testing/tree-fixture';
import { getNode, listChildren, readSettings } from './tree-queries';

describe('applyStarter', () => {
  it('lays out the five folders with their icons and roles, and the two welcome pages in the Inbox', () => {
    const doc = new Y.Doc();
    const updates: unknown[] = [];
    doc.on('update', (_: Uint8Array, origin: unknown) => updates.push(origin));
    const result = applyStarter(doc, 'para', { workspaceName: 'Notes', userId: 'u1' });
    expect(updates).toEqual(['local']);
    const folders = listChildren(doc, null);
    expect(folders.map((f) => [f.title, f.icon, f.kind])).toEqual([
      ['Inbox', 'lucide:inbox', 'folder'],
      ['Projects', 'lucide:folder-kanban', 'folder'],
      ['Areas', 'lucide:layers', 'folder'],
      ['Resources', 'lucide:library', 'folder'],
      ['Archives', 'lucide:archive', 'folder'],
    ]);
    expect(readSettings(doc)).toEqual({ name: 'Notes', inboxFolderId: folders[0].id, archiveFolderId: folders[4].id });
    expect(listChildren(doc, folders[0].id).map((p) => [p.id, p.title, p.mode])).toEqual([
      [result.welcomePageId, 'Welcome to Norvane', undefined],
      [result.welcomeCanvasId, 'Welcome canvas', 'canvas'],
    ]);
    expect(getNode(doc, result.welcomePageId!)!.createdBy).toBe('u1');
  });

  it('writes a tour with every section and a link to the canvas', () => {
    const { welcomeMarkdown, welcomeCanvasId } = applyStarter(new Y.Doc(), 'para', { workspaceName: 'N', userId: 'u' });
    const headings = welcomeMarkdown!.split('\n').filter((line) => line.startsWith('## '));
    expect(headings).toEqual([
      '## Try it',
      '## Folders that keep you organized',
      '## Capture first, sort later',
      '## Daily notes',
      '## Pages, blocks and databases',
      '## Canvas',
      '## Your notes are yours',
    ]);
    expect(welcomeMarkdown).toContain(`[Welcome canvas](qb:page:${welcomeCanvasId})`);
    expect(welcomeMarkdown!.match(/^- \[ \] /gm)).toHaveLength(6);
    expect(WELCOME_CANVAS_NOTE).toMatch(/^This is a canvas: an endless board\./);
  });

  it('only names the workspace for any other kind', () => {
    const doc = new Y.Doc();
    expect(applyStarter(doc, 'blank', { workspaceName: 'Empty', userId: 'u' })).toEqual({
      welcomePageId: null,
      welcomeMarkdown: null,
      welcomeCanvasId: null,
    });
    expect(readSettings(doc).name).toBe('Empty');
    expect(renderTree(doc)).toBe('');
  });
});
