// Bundles the sealed-documents benchmark into one Node script. The test server and ws stay out of the bundle and
// load from their own folders at run time: the server reads files beside itself, and a bundled ws loses its
// native fallbacks.
import { dirname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { nodeBenchConfig } from '../support/node-bundle.mjs';

const config = nodeBenchConfig('sealed');
const ws = pathToFileURL(resolve(import.meta.dirname, '../../web/node_modules/ws/wrapper.mjs')).href;
config.plugins = [
  {
    name: 'load-outside',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source === 'ws') return { id: ws, external: true };
      if (importer && /tests\/server\/index\.mjs$/.test(source)) return { id: pathToFileURL(resolve(dirname(importer), source)).href, external: true };
      return null;
    },
  },
];
export default config;
