// Bundles the sync benchmark into one Node script; the test server stays outside it (it brings its own packages).
import { resolve } from 'node:path';

export default {
  root: resolve(import.meta.dirname, '../../web'),
  logLevel: 'warn',
  define: { __NORVANE_DESKTOP__: 'false' },
  resolve: { alias: { yjs: resolve(import.meta.dirname, '../../web/node_modules/yjs') } },
  ssr: { noExternal: true },
  build: {
    ssr: resolve(import.meta.dirname, 'run.ts'),
    outDir: resolve(import.meta.dirname, '../../build/bench-sync'),
    emptyOutDir: true,
    target: 'node20',
    minify: false,
    rollupOptions: { output: { entryFileNames: 'run.mjs' } },
  },
};
