// Bundles the conversion benchmark into one Node script, dependencies included.
import { resolve } from 'node:path';

export default {
  root: resolve(import.meta.dirname, '../../web'),
  logLevel: 'warn',
  define: { __NORVANE_DESKTOP__: 'false' },
  ssr: { noExternal: true },
  build: {
    ssr: resolve(import.meta.dirname, 'run.ts'),
    outDir: resolve(import.meta.dirname, '../../build/bench-convert'),
    emptyOutDir: true,
    target: 'node20',
    minify: false,
    rollupOptions: { output: { entryFileNames: 'run.mjs' } },
  },
};
