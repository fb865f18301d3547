// AFFiNE's exports: a dump of a whole workspace (affine-dump.ts), or Markdown, HTML and CSV files read like any
// others; its own ".affine" files are not read.
import { TransferError } from '../transfer-error';
import { planAffineDump } from './affine-dump';
import type { ImportFile } from '../zip-reader';
import { extensionOf, normalizeImportPath } from './import-paths';
import { planMarkdownImport, readText, type PlannerOptions } from './markdown-planner';
import type { ImportPlan, ImportWarning } from './plan';

export const DUMP_FORMAT = 'norvane-affine-dump';

/** The dump's manifest: "manifest.json" at most one folder deep, shortest path first, of the dump format. */
export async function findDumpManifest(files: readonly ImportFile[]): Promise<{ file: ImportFile; manifest: Record<string, unknown> } | null> {
  const candidates = files
    .map((file) => ({ file, path: normalizeImportPath(file.path) ?? '' }))
    .filter(({ path }) => /^([^/]+\/)?manifest\.json$/i.test(path))
    .sort((a, b) => a.path.length - b.path.length);
  for (const { file } of candidates) {
    try {
      const manifest = JSON.parse(await readText(file)) as unknown;
      if (manifest && typeof manifest === 'object' && (manifest as Record<string, unknown>).format === DUMP_FORMAT) {
        return { file, manifest: manifest as Record<string, unknown> };
      }
    } catch {
      // not a manifest of ours
    }
  }
  return null;
}

export async function planAffineImport(files: readonly ImportFile[], options: PlannerOptions = {}): Promise<ImportPlan> {
  const dump = await findDumpManifest(files);
  if (dump) {
    const version = dump.manifest.version;
    if (typeof version === 'number' && version > 1) {
      throw new TransferError('unsupported-format', `This AFFiNE dump is version ${version}; this app reads version 1. Update the app.`);
    }
    if (typeof dump.manifest.workspaceId !== 'string' || !dump.manifest.workspaceId) {
      throw new TransferError('unsupported-format', 'The AFFiNE dump manifest has no workspaceId.');
    }
    return planAffineDump(files, dump.file, dump.manifest, options.rootName?.trim() || options.inferredRootName || 'AFFiNE import');
  }
  const warnings: ImportWarning[] = [];
  const kept = files.filter((file) => {
    if (extensionOf(file.path) !== 'affine') return true;
    warnings.push({
      path: file.path,
      code: 'unsupported-format',
      message: `Skipped proprietary .affine binary file "${file.path}". Export pages from AFFiNE as Markdown or HTML instead.`,
    });
    return false;
  });
  const plan = await planMarkdownImport(kept, { ...options, htmlPages: true, defaultRootName: 'AFFiNE import' }, 'affine');
  plan.warnings.unshift(...warnings);
  plan.summary.warnings = plan.warnings.length;
  return plan;
}
