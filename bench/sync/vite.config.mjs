// Bundles the sync benchmark into one Node script; the test server and ws are loaded at run time from their own
// packages.
import { nodeBenchConfig } from '../support/node-bundle.mjs';

export default nodeBenchConfig('sync');
