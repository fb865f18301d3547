// Backups in Chromium: 2,000 pages and BENCH_BROWSER_BLOB_MB (100) of blobs in the real store over OPFS, built
// (exportBackup) beside fflate zipping plus SHA-256 of the same entries in the page, and restored as a copy
// (importBackup) beside reading the archive with CRC-32 and SHA-256 of every entry in the page.
import { withHarnessPage } from '../support/web.mjs';

const PAGES = 2000;
const BLOB_MB = Number(process.env.BENCH_BROWSER_BLOB_MB ?? 100);
const MB = 1024 * 1024;
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const rate = (bytes, ms) => `${(bytes / MB / (ms / 1000)).toFixed(0)} MB/s`;

await withHarnessPage('backup', async (page, call) => {
  const bytes = await call('backup', 'seed', PAGES, BLOB_MB);
  const built = await call('backup', 'build');
  console.log(
    `Chromium build: ${seconds(built.buildMs)} (${rate(bytes, built.buildMs)}), archive ${Math.round(built.archiveBytes / MB)} MB` +
      ` | fflate zip + SHA-256 in the page: ${seconds(built.zipMs)} (${rate(bytes, built.zipMs)})`,
  );
  const restored = await call('backup', 'restore');
  console.log(
    `Chromium restore: ${seconds(restored.restoreMs)} (${rate(bytes, restored.restoreMs)})` +
      ` | read + CRC-32 + SHA-256 in the page: ${seconds(restored.checkMs)} (${rate(bytes, restored.checkMs)})`,
  );
});
