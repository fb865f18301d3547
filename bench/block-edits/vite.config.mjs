// Bundles the block edit benchmark into one Node script, dependencies included.
import { resolve } from 'node:path';

export default {
  root: resolve(import.meta.dirname, '../../web'),
  logLevel: 'warn',
  define: { __NORVANE_DESKTOP__: 'false' },
  ssr: { noExternal: true },
  // The script sits outside web/, so its own bare imports are pointed at web's packages.
  resolve: { alias: { yjs: resolve(import.meta.dirname, '../../web/node_modules/yjs') } },
  build: {
    ssr: resolve(import.meta.dirname, 'run.ts'),
    outDir: resolve(import.meta.dirname, '../../build/bench-block-edits'),
    emptyOutDir: true,
    target: 'node20',
    minify: false,
    rollupOptions: { output: { entryFileNames: 'run.mjs' } },
  },
};
