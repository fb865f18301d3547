import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';
import { resolve } from 'node:path';
import { contentPolicy } from './content-policy';
import { cloudServerUrl } from './config-values';
import { thirdPartyNotices } from './third-party-notices';

// Two builds of one code base: "desktop" is embedded in the native host, "browser" is served as a plain web page.
// A third, test-only build ("harness") serves e2e/harness/index.html so browser tests can drive modules directly.
const OUT_DIRS: Record<string, string> = { desktop: 'dist-desktop', browser: 'dist-browser', harness: 'dist-harness' };

export default defineConfig(({ mode }) => {
  const notices = thirdPartyNotices();
  return {
    // The plain-browser build carries the host's content security policy in its pages (the host sends it itself).
    plugins: [
      tailwindcss(),
      notices.emit,
      ...(mode === 'browser' ? [contentPolicy({ outDir: resolve(__dirname, OUT_DIRS.browser), configFile: resolve(__dirname, '../config/app.json') })] : []),
    ],
    base: '/',
    root: mode === 'harness' ? 'e2e/harness' : '.',
    define: {
      __NORVANE_DESKTOP__: JSON.stringify(mode === 'desktop'),
      __NORVANE_CLOUD_URL__: JSON.stringify(cloudServerUrl()),
    },
    oxc: { jsx: { runtime: 'automatic' } },
    worker: { format: 'es', plugins: () => [notices.collect] },
    optimizeDeps: { exclude: ['@sqlite.org/sqlite-wasm'] },
    build: {
      target: 'es2022',
      outDir: resolve(__dirname, OUT_DIRS[mode] ?? 'dist-browser'),
      emptyOutDir: true,
      // Nothing is fetched at run time, so every asset is a file of ours; no inlining keeps the policy simple.
      assetsInlineLimit: 0,
      chunkSizeWarningLimit: 4096,
    },
    server: { port: 5175, strictPort: true },
  };
});
