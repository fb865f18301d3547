// The browser build carries the content security policy the desktop host sends with its pages, as a
// <meta http-equiv="Content-Security-Policy"> at the top of every HTML document, so that pasted or imported content
// meets the same wall in a plain browser as in the host.
//
// The policy is the host's, read from config/app.json ("security" → "csp": [name, [sources…]] in order), with the
// same additions the host makes when it embeds the build (src/tools/embed.cpp, src/asset_server.cpp): script-src
// gains the 'sha256-…' source of every script file of the build, sorted, then those of the document's own inline
// scripts in document order. A meta policy cannot carry frame-ancestors, report-uri, report-to or sandbox; those
// directives are left out here (the host's header still sends them).

import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

const NOT_IN_META = new Set(['frame-ancestors', 'report-uri', 'report-to', 'sandbox']);

export type CspDirectives = [name: string, sources: string[]][];

/** The directives of the host's configuration file. */
export function hostPolicy(configFile: string): CspDirectives {
  const config = JSON.parse(readFileSync(configFile, 'utf8')) as { security?: { csp?: CspDirectives } };
  const csp = config.security?.csp;
  if (!Array.isArray(csp)) throw new Error(`${configFile} holds no security.csp list`);
  return csp;
}

/** The 'sha256-…' source of a script's bytes, as the browser computes it. */
export function hashSource(bytes: Buffer | string): string {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/** The bodies of the <script> elements without a src attribute, byte for byte as the browser hashes them. */
export function inlineScripts(html: string): string[] {
  const scripts: string[] = [];
  const folded = html.toLowerCase();
  let at = 0;
  for (;;) {
    at = folded.indexOf('<script', at);
    if (at < 0) break;
    const tagEnd = folded.indexOf('>', at);
    const close = tagEnd < 0 ? -1 : folded.indexOf('</script', tagEnd);
    if (close < 0) break;
    const tag = folded.slice(at, tagEnd);
    if (!tag.includes(' src=') && !tag.includes(' src ')) scripts.push(html.slice(tagEnd + 1, close));
    at = close;
  }
  return scripts;
}

/** The policy text: the directives in order, script-src followed by the extra script sources. */
export function policyText(directives: CspDirectives, scriptSources: readonly string[]): string {
  return directives
    .filter(([name]) => !NOT_IN_META.has(name))
    .map(([name, sources]) => [name, ...sources, ...(name === 'script-src' ? scriptSources : [])].join(' '))
    .join('; ');
}

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name));
}

const escapeAttribute = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * The document with the policy early in its head, ahead of every script: right after the character set, which must
 * stay within the first 1024 bytes, or first in the head when the document declares none.
 */
export function withPolicyMeta(html: string, policy: string): string {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${escapeAttribute(policy)}" />`;
  const after = /<meta\s+charset=[^>]*>/i.exec(html) ?? /<head[^>]*>/i.exec(html);
  if (!after) throw new Error('the document has no <head>');
  const at = after.index + after[0].length;
  const script = html.toLowerCase().indexOf('<script');
  if (script >= 0 && script < at) throw new Error('a script comes before the place of the policy');
  return html.slice(0, at) + '\n    ' + meta + html.slice(at);
}

/** Writes the policy into every HTML document of the finished build in `outDir`. */
export function writePolicyInto(outDir: string, configFile: string): void {
  const files = filesUnder(outDir);
  const scriptHashes = files
    .filter((file) => file.endsWith('.js') || file.endsWith('.mjs'))
    .map((file) => hashSource(readFileSync(file)))
    .sort();
  const directives = hostPolicy(configFile);
  for (const file of files.filter((name) => name.endsWith('.html'))) {
    const html = readFileSync(file, 'utf8');
    const inline = inlineScripts(html).map((script) => hashSource(script));
    writeFileSync(file, withPolicyMeta(html, policyText(directives, [...scriptHashes, ...inline])));
  }
}

/** The build step: once every file is written, the policy goes into the HTML documents. */
export function contentPolicy(options: { outDir: string; configFile: string }): Plugin {
  return {
    name: 'norvane-content-policy',
    apply: 'build',
    closeBundle: {
      order: 'post',
      sequential: true,
      handler() {
        writePolicyInto(options.outDir, options.configFile);
      },
    },
  };
}
