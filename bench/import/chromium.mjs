// Imports in Chromium: a generated archive of BENCH_IMPORT_PAGES (2,000) linked Markdown pages in folders with
// BENCH_IMPORT_IMAGES (500) images, planned and imported into the real store over OPFS, beside fflate's unzipSync
// of the archive plus markdownToBlocks of its pages alone; then the imported workspace exported, beside
// blocksToMarkdown and zipping of its pages alone.
import { withHarnessPage } from '../support/web.mjs';

const PAGES = Number(process.env.BENCH_IMPORT_PAGES ?? 2000);
const IMAGES = Number(process.env.BENCH_IMPORT_IMAGES ?? 500);
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;

await withHarnessPage('import', async (page, call) => {
  const bytes = await call('import-bench', 'generate', PAGES, IMAGES);
  console.log(`Archive: ${PAGES} pages, ${IMAGES} images, ${(bytes / 1024 / 1024).toFixed(1)} MB`);
  const imported = await call('import-bench', 'importArchive');
  const baseline = await call('import-bench', 'baselineImport');
  const phases = Object.entries(imported.phases).map(([phase, ms]) => `${phase} ${s(ms)}`).join(', ');
  console.log(
    `Import: planning ${s(imported.planMs)}; ${phases}; total ${s(imported.totalMs)}; longest main-thread task ` +
      `${Math.round(imported.longestTaskMs)} ms; index ${(imported.indexBytes / 1024).toFixed(0)} KB (${imported.pages} pages, ${imported.files} files)` +
      ` | unzipSync + markdownToBlocks alone: ${s(baseline.ms)}`,
  );
  const exported = await call('import-bench', 'exportImported');
  const exportBaseline = await call('import-bench', 'baselineExport');
  console.log(
    `Export: ${s(exported.ms)}, archive ${(exported.bytes / 1024 / 1024).toFixed(1)} MB | blocksToMarkdown + zipping alone: ${s(exportBaseline.ms)}`,
  );
});
