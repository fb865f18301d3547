import { describe, expect, it } from 'vitest';
import { planImport } from './plan-import';
import { file, zipOf } from './testing/files';

describe('AFFiNE exports', () => {
  it('reads Markdown and HTML pages, titles HTML by its title or first heading, and skips ".affine" files', async () => {
    const plan = await planImport('affine', [
      zipOf('affine-export.zip', {
        'Notes/Plan.md': '# Plan\n\ntext',
        'Notes/Page.html': '<html><head><title>Trip &amp; plans</title></head><body><h1>Other</h1><p>x</p></body></html>',
        'Notes/Bare.html': '<h1>Only heading</h1><p>y</p>',
        'workspace.affine': new Uint8Array([1, 2, 3]),
      }),
    ]);
    expect(plan).toMatchObject({ source: 'affine', rootName: 'affine-export' });
    expect(plan.nodes.map((node) => `${node.kind} ${node.title}${node.kind === 'page' ? ' ' + node.format : ''}`)).toEqual([
      'folder Notes',
      'page Only heading html',
      'page Trip & plans html',
      'page Plan markdown',
    ]);
    expect(plan.blobs).toEqual([]);
    expect(plan.warnings).toEqual([
      {
        path: 'workspace.affine',
        code: 'unsupported-format',
        message: 'Skipped proprietary .affine binary file "workspace.affine". Export pages from AFFiNE as Markdown or HTML instead.',
      },
    ]);
    expect(plan.summary.warnings).toBe(1);
  });

  it.each([
    [{ format: 'norvane-affine-dump', version: 2, workspaceId: 'w' }, 'This AFFiNE dump is version 2; this app reads version 1. Update the app.'],
    [{ format: 'norvane-affine-dump', version: 1 }, 'The AFFiNE dump manifest has no workspaceId.'],
  ])('a dump manifest %j is refused', async (manifest, message) => {
    const error = await planImport('affine', [file('dump/manifest.json', JSON.stringify(manifest))]).catch((caught) => caught);
    expect([error.code, error.message]).toEqual(['unsupported-format', message]);
  });

  it('a manifest of another format, or deeper than one folder, is an ordinary file', async () => {
    const plan = await planImport('affine', [
      file('manifest.json', JSON.stringify({ format: 'other' })),
      file('a/b/manifest.json', JSON.stringify({ format: 'norvane-affine-dump', version: 9 })),
    ]);
    expect(plan.blobs.map((blob) => blob.sourcePath)).toEqual(['a/b/manifest.json', 'manifest.json']);
  });
});
