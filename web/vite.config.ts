import { defineConfig } from 'vite';
import tailwindcss from '@tailwindcss/vite';

// Two builds of one code base: "desktop" is embedded in the native host, "browser" is served as a plain web page.
export default defineConfig(({ mode }) => ({
  plugins: [tailwindcss()],
  base: '/',
  define: {
    __NORVANE_DESKTOP__: JSON.stringify(mode === 'desktop'),
  },
  esbuild: { jsx: 'automatic' },
  oxc: { jsx: { runtime: 'automatic' } },
  worker: { format: 'es' },
  optimizeDeps: { exclude: ['@sqlite.org/sqlite-wasm'] },
  build: {
    target: 'es2022',
    outDir: mode === 'desktop' ? 'dist-desktop' : 'dist-browser',
    emptyOutDir: true,
    // Nothing is fetched at run time, so every asset is a file of ours; no inlining keeps the policy simple.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 5175, strictPort: true },
}));
