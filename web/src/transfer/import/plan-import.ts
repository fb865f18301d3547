// The one entry of the planners: the picked files collected (archives opened), then read by the source's planner.
import type { ImportFile } from '../zip-reader';
import { planAffineImport } from './affine-planner';
import { collectImportFiles } from './collect-files';
import { planMarkdownImport } from './markdown-planner';
import { planNotionImport } from './notion-planner';
import { planObsidianImport } from './obsidian-planner';
import type { ImportPlan, ImportSource } from './plan';

export async function planImport(source: ImportSource, picked: readonly ImportFile[], options: { rootName?: string } = {}): Promise<ImportPlan> {
  const { files, inferredRootName } = await collectImportFiles(picked, { unwrapNestedNotionZip: source === 'notion' });
  const given = { rootName: options.rootName, inferredRootName };
  switch (source) {
    case 'notion':
      return planNotionImport(files, given);
    case 'obsidian':
      return planObsidianImport(files, given);
    case 'affine':
      return planAffineImport(files, given);
    default:
      return planMarkdownImport(files, given);
  }
}
