// The layer rules (.dependency-cruiser.cjs), run on a small tree that breaks each rule once beside imports that
// are allowed, and on the real platform folder, which keeps to them.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const WEB = fileURLToPath(new URL('..', import.meta.url));
const CLI = join(WEB, 'node_modules/dependency-cruiser/bin/dependency-cruise.mjs');
const CONFIG = join(WEB, '.dependency-cruiser.cjs');

interface Violation {
  from: string;
  to: string;
  rule: { name: string };
}

function cruise(cwd: string): string[] {
  const run = spawnSync(process.execPath, [CLI, 'src', '--config', CONFIG, '--output-type', 'json'], {
    cwd,
    encoding: 'utf8',
    maxBuffer: 64 * 1024 * 1024,
  });
  if (!run.stdout) throw new Error(`dependency-cruiser gave no report: ${run.stderr}`);
  const violations = (JSON.parse(run.stdout) as { summary: { violations: Violation[] } }).summary.violations;
  return violations.map((v) => `${v.rule.name}: ${v.from} → ${v.to}`).sort();
}

// Each module of the tree and what it imports; "type:" marks a type-only import, "npm:" a package.
const TREE: Record<string, string[]> = {
  'src/model/name.ts': [],
  'src/model/bad.ts': ['src/store/client.ts'],
  'src/store/client.ts': ['src/model/name.ts'],
  'src/store/pad.ts': ['npm:left-pad'],
  'src/store/protocol.ts': [],
  'src/store/shipped.ts': ['src/documents/testing/fake.ts'],
  'src/store/client.test.ts': ['src/store/client.ts', 'src/documents/testing/fake.ts', 'src/testing/random.ts'],
  'src/store/up.ts': ['src/app/boot/root.tsx'],
  'src/documents/testing/fake.ts': ['src/store/client.ts'],
  'src/documents/host.ts': ['src/platform/load.ts'],
  'src/editor/schema/schema.ts': ['src/store/client.ts', 'src/model/name.ts'],
  'src/editor/schema/up.ts': ['src/editor/core/editor.ts'],
  'src/editor/schema/test-notation.ts': ['src/editor/schema/schema.ts'],
  'src/editor/core/editor.ts': ['src/editor/schema/schema.ts', 'src/ui/button.tsx', 'src/editor/schema/test-notation.ts'],
  'src/editor/core/up.ts': ['src/navigation/page.tsx'],
  'src/editor/menus/host.ts': ['src/platform/load.ts'],
  'src/ui/button.tsx': ['src/model/name.ts'],
  'src/ui/bad.tsx': ['src/documents/host.ts'],
  'src/ui/button.test.tsx': ['src/ui/button.tsx', 'src/testing/react-root.ts'],
  'src/workspaces/provider.tsx': ['src/documents/host.ts', 'src/editor/core/editor.ts', 'src/platform/load.ts'],
  'src/workspaces/up.tsx': ['src/navigation/page.tsx'],
  'src/navigation/page.tsx': ['src/workspaces/provider.tsx', 'src/editor/core/editor.ts', 'src/platform/load.ts'],
  'src/navigation/up.tsx': ['src/app/boot/root.tsx'],
  'src/platform/bridge.ts': [],
  'src/platform/load.ts': ['src/platform/bridge.ts', 'src/store/protocol.ts', 'src/model/name.ts'],
  'src/platform/up.ts': ['src/documents/host.ts'],
  'src/platform/ping.ts': ['src/platform/pong.ts'],
  'src/platform/pong.ts': ['src/platform/ping.ts'],
  'src/app/boot/root.tsx': ['src/navigation/page.tsx', 'src/platform/load.ts', 'type:src/platform/bridge.ts'],
  'src/app/boot/channel.tsx': ['src/platform/bridge.ts'],
  'src/app/routes/tree.tsx': ['src/app/shell/frame.tsx', 'src/app/boot/root.tsx'],
  'src/app/shell/frame.tsx': ['src/app/sidebar/bar.tsx'],
  'src/app/sidebar/bar.tsx': ['src/app/shell/frame-width.ts'],
  'src/app/shell/frame-width.ts': [],
  'src/main.tsx': ['src/app/routes/tree.tsx', 'src/platform/load.ts'],
  'src/session/client.ts': ['src/platform/load.ts', 'type:src/store/protocol.ts', 'src/model/name.ts'],
  'src/session/up.ts': ['src/navigation/page.tsx'],
  'src/session/store.ts': ['src/store/client.ts'],
  'src/store/server.ts': ['src/session/client.ts'],
  'src/session/screens/sign-in.tsx': ['src/session/client.ts', 'src/ui/button.tsx', 'src/workspaces/provider.tsx'],
  'src/session/screens/up.tsx': ['src/navigation/page.tsx'],
  'src/session/down.ts': ['src/session/screens/sign-in.tsx'],
  'src/testing/random.ts': [],
  'src/testing/react-root.ts': [],
  'src/assistant/client.ts': ['src/session/client.ts', 'src/platform/load.ts', 'type:src/store/protocol.ts', 'src/model/name.ts'],
  'src/assistant/up.ts': ['src/ui/button.tsx'],
  'src/assistant/store.ts': ['src/store/client.ts'],
  'src/session/ai.ts': ['src/assistant/client.ts'],
  'src/databases/cells.ts': ['src/model/name.ts'],
  'src/databases/up.ts': ['src/databases/screens/table.tsx'],
  'src/databases/screens/table.tsx': ['src/databases/cells.ts', 'src/ui/button.tsx', 'src/editor/core/editor.ts', 'src/workspaces/provider.tsx'],
  'src/databases/screens/up.tsx': ['src/navigation/page.tsx', 'src/platform/load.ts'],
  'src/editor/core/db-block.ts': ['src/databases/screens/table.tsx'],
  'src/navigation/db-page.tsx': ['src/databases/screens/table.tsx'],
  'src/documents/order-keys.ts': [],
  'src/canvas/element.ts': ['src/model/name.ts', 'src/documents/order-keys.ts', 'src/editor/schema/schema.ts'],
  'src/canvas/up.ts': ['src/editor/core/editor.ts'],
  'src/canvas/store.ts': ['src/store/client.ts'],
  'src/editor/edits/edit.ts': ['src/editor/schema/schema.ts'],
  'src/agent/tools.ts': ['src/databases/cells.ts', 'src/canvas/element.ts', 'src/assistant/client.ts', 'src/editor/edits/edit.ts', 'src/store/client.ts'],
  'src/agent/up.ts': ['src/ui/button.tsx'],
  'src/databases/agent.ts': ['src/agent/tools.ts'],
};

const EXPECTED = [
  'model-stands-alone: src/model/bad.ts → src/store/client.ts',
  'test-helpers-in-tests: src/store/shipped.ts → src/documents/testing/fake.ts',
  'test-helpers-in-tests: src/editor/core/editor.ts → src/editor/schema/test-notation.ts',
  'data-below-screens: src/store/up.ts → src/app/boot/root.tsx',
  'data-below-screens: src/documents/host.ts → src/platform/load.ts',
  'data-below-screens: src/editor/schema/up.ts → src/editor/core/editor.ts',
  'editor-below-navigation: src/editor/core/up.ts → src/navigation/page.tsx',
  'editor-below-navigation: src/workspaces/up.tsx → src/navigation/page.tsx',
  'editor-without-host: src/editor/menus/host.ts → src/platform/load.ts',
  'kit-knows-no-data: src/ui/bad.tsx → src/documents/host.ts',
  'navigation-below-screens: src/navigation/up.tsx → src/app/boot/root.tsx',
  'platform-is-a-door: src/platform/up.ts → src/documents/host.ts',
  'no-cycle: src/platform/ping.ts → src/platform/pong.ts',
  'declared-packages: src/store/pad.ts → left-pad',
  'one-way-to-the-host: src/app/boot/channel.tsx → src/platform/bridge.ts',
  'screens-one-way: src/app/shell → src/app/sidebar',
  'session-beside-data: src/session/up.ts → src/navigation/page.tsx',
  'session-reads-store-types: src/session/store.ts → src/store/client.ts',
  'data-below-screens: src/store/server.ts → src/session/client.ts',
  'screens-one-way: src/app/sidebar → src/app/shell',
  'editor-below-navigation: src/session/screens/up.tsx → src/navigation/page.tsx',
  'session-beside-data: src/session/down.ts → src/session/screens/sign-in.tsx',
  'data-below-screens: src/databases/up.ts → src/databases/screens/table.tsx',
  'database-screens-below-navigation: src/databases/screens/up.tsx → src/navigation/page.tsx',
  'database-screens-below-navigation: src/databases/screens/up.tsx → src/platform/load.ts',
  'editor-below-database-screens: src/editor/core/db-block.ts → src/databases/screens/table.tsx',
  'assistant-beside-session: src/assistant/up.ts → src/ui/button.tsx',
  'assistant-reads-store-types: src/assistant/store.ts → src/store/client.ts',
  'session-beside-data: src/session/ai.ts → src/assistant/client.ts',
  'canvas-is-data: src/canvas/up.ts → src/editor/core/editor.ts',
  'canvas-is-data: src/canvas/store.ts → src/store/client.ts',
  'agent-over-data: src/agent/up.ts → src/ui/button.tsx',
  'agent-above-data: src/databases/agent.ts → src/agent/tools.ts',
].sort();

function writeTree(root: string) {
  writeFileSync(join(root, 'package.json'), '{ "name": "layers-fixture", "private": true }');
  writeFileSync(join(root, 'tsconfig.json'), '{ "compilerOptions": { "module": "ESNext", "moduleResolution": "Bundler", "jsx": "react-jsx" } }');
  for (const [file, imports] of Object.entries(TREE)) {
    const lines = imports.map((target, index) => {
      if (target.startsWith('npm:')) return `import { v as v${index} } from '${target.slice('npm:'.length)}';`;
      const typeOnly = target.startsWith('type:');
      const path = typeOnly ? target.slice('type:'.length) : target;
      let specifier = relative(dirname(file), path).replace(/\.tsx?$/, '');
      if (!specifier.startsWith('.')) specifier = './' + specifier;
      return typeOnly ? `import type { T as T${index} } from '${specifier}';` : `import { v as v${index} } from '${specifier}';`;
    });
    const used = imports.map((target, index) => (target.startsWith('type:') ? null : `v${index}`)).filter(Boolean);
    const source = [...lines, `export type T = string;`, `export const v = [${used.join(', ')}];`, ''].join('\n');
    mkdirSync(join(root, dirname(file)), { recursive: true });
    writeFileSync(join(root, file), source);
  }
}

describe('the layer rules', () => {
  const root = mkdtempSync(join(tmpdir(), 'norvane-layers-'));
  afterAll(() => rmSync(root, { recursive: true, force: true }));

  it('refuse each upward import, cycle and stray test helper, and nothing else', () => {
    writeTree(root);
    expect(cruise(root)).toEqual(EXPECTED);
  });

  // The whole tree is cruised here: on a machine busy with other suites that takes longer than a unit test's default.
  it('hold for every import into, out of and inside the platform folder of this tree', () => {
    const platform = cruise(WEB).filter((line) => line.includes('src/platform/'));
    expect(platform).toEqual([]);
  }, 120_000);
});
