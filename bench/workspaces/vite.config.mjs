// Bundles the workspace benchmark into one Node script, dependencies included.
import { nodeBenchConfig } from '../support/node-bundle.mjs';

export default nodeBenchConfig('workspaces');
