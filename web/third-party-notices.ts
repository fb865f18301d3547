// Every build carries "third-party-notices.txt": the npm packages whose code went into it (the page's bundle and
// its workers'), each with its version, declared licence and licence text, sorted by name. The About page shows it.
//
// Format: a heading line, a blank line, then per package a block of
//   "{name} {version}", "License: {spdx}", a blank line, the licence file's text (or "No license file included.")
// with a line of 80 "-" between blocks.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export const NOTICES_FILE = 'third-party-notices.txt';
const LICENSE_FILE = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$/i;
const RULE = '-'.repeat(80);

/** The folder of the package a module file belongs to, or null for our own code. */
export function packageRoot(moduleId: string): string | null {
  const path = moduleId.split('?')[0].replace(/\\/g, '/');
  const at = path.lastIndexOf('/node_modules/');
  if (at < 0) return null;
  const rest = path.slice(at + '/node_modules/'.length).split('/');
  const depth = rest[0].startsWith('@') ? 2 : 1;
  if (rest.length <= depth) return null;
  return path.slice(0, at) + '/node_modules/' + rest.slice(0, depth).join('/');
}

export interface PackageNotice {
  name: string;
  version: string;
  license: string;
  text: string | null;
}

export function readNotice(root: string): PackageNotice | null {
  const manifest = join(root, 'package.json');
  if (!existsSync(manifest)) return null;
  const info = JSON.parse(readFileSync(manifest, 'utf8')) as { name?: string; version?: string; license?: unknown };
  const file = readdirSync(root).find((entry) => LICENSE_FILE.test(entry));
  return {
    name: info.name ?? root.slice(root.lastIndexOf('node_modules/') + 'node_modules/'.length),
    version: info.version ?? '',
    license: typeof info.license === 'string' ? info.license : 'UNKNOWN',
    text: file ? readFileSync(join(root, file), 'utf8').trim() : null,
  };
}

export function noticesText(notices: PackageNotice[]): string {
  const blocks = [...notices]
    .sort((a, b) => a.name.localeCompare(b.name))
    .map((notice) => [`${notice.name} ${notice.version}`.trim(), `License: ${notice.license}`, '', notice.text ?? 'No license file included.'].join('\n'));
  return ['Third-party software included in Norvane', '', blocks.join(`\n\n${RULE}\n\n`), ''].join('\n');
}

/**
 * Two plugins over one list: `collect` goes into the worker builds, `emit` into the page's build, which finishes
 * after its workers and writes the file.
 */
export function thirdPartyNotices(): { collect: Plugin; emit: Plugin } {
  const roots = new Set<string>();
  const gather = (ids: Iterable<string>) => {
    for (const id of ids) {
      const root = packageRoot(id);
      if (root) roots.add(root);
    }
  };
  return {
    collect: {
      name: 'norvane-notices-collect',
      generateBundle() {
        gather(this.getModuleIds());
      },
    },
    emit: {
      name: 'norvane-notices-emit',
      apply: 'build',
      generateBundle() {
        gather(this.getModuleIds());
        const byName = new Map<string, PackageNotice>();
        for (const root of roots) {
          const notice = readNotice(root);
          if (notice && !byName.has(notice.name + '@' + notice.version)) byName.set(notice.name + '@' + notice.version, notice);
        }
        this.emitFile({ type: 'asset', fileName: NOTICES_FILE, source: noticesText([...byName.values()]) });
      },
    },
  };
}

