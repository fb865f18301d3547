// The texts a person copies to connect the CLI, an MCP client or a capture shortcut, for one base address and a
// token (or, in the docs, a placeholder that stands for one).
import type { TokenScope } from './api-tokens';

export const TOKEN_PLACEHOLDER = '<your-token>';
export const EXAMPLE_ARTICLE = 'https://example.com/article';
export const SKILL_COMMAND = 'norvane skill install';
export const SKILL_DOC_URL = 'https://norvane.app/docs/skill';

export function cliSnippet(base: string, token: string): string {
  return `norvane auth login --url ${base} --token ${token}`;
}

export function remoteMcpSnippet(base: string, token: string): string {
  return JSON.stringify({ mcpServers: { norvane: { url: base + '/api/v1/mcp', headers: { Authorization: 'Bearer ' + token } } } }, null, 2);
}

export function localMcpSnippet(): string {
  return JSON.stringify({ mcpServers: { norvane: { command: 'norvane', args: ['mcp'] } } }, null, 2);
}

export function captureCurlSnippet(base: string, token: string): string {
  return [
    `curl -X POST ${base}/api/v1/capture \\`,
    `  -H "Authorization: Bearer ${token}" \\`,
    `  -H "Content-Type: application/json" \\`,
    `  -d '${JSON.stringify({ url: EXAMPLE_ARTICLE })}'`,
  ].join('\n');
}

export type SnippetTab = 'cli' | 'mcp' | 'capture';

/** The tabs a new token's snippets offer, the first being the one shown. */
export function snippetTabs(scopes: readonly TokenScope[]): SnippetTab[] {
  const tabs: SnippetTab[] = [];
  if (scopes.includes('read') || scopes.includes('write')) tabs.push('cli', 'mcp');
  if (scopes.includes('capture')) tabs.push('capture');
  return tabs;
}

export function cliQuickstart(base: string, token: string): string {
  return [
    '# 1. Save your server & token',
    cliSnippet(base, token),
    '',
    '# 2. Explore & search',
    'norvane workspace',
    'norvane tree',
    'norvane search "meeting notes" --json',
    '',
    '# 3. Read, create & edit pages',
    'norvane page get <pageId> --blocks',
    'norvane page create --title "Daily note" --inbox --body "# Today"',
    'norvane page append <pageId> --body "- Follow up with team"',
    'norvane page update <pageId> --title "Updated" --reviewed',
    'norvane page trash <pageId>',
    '',
    '# 4. Databases & quick capture',
    'norvane db list',
    'norvane db row add <dbId> --title "Task" --prop "Status=In progress"',
    `norvane capture --url ${EXAMPLE_ARTICLE}`,
  ].join('\n');
}

export function setupPrompt(base: string, token: string): string {
  return [
    'Connect my Norvane workspace using MCP so you can search, read, and edit my notes and databases.',
    '',
    'Option 1 — Remote MCP (recommended, no install needed):',
    '- Server name: norvane',
    '- Transport: Streamable HTTP',
    `- URL: ${base}/api/v1/mcp`,
    `- Header: Authorization: Bearer ${token}`,
    '',
    'Option 2 — Local stdio MCP (if the `norvane` CLI is installed):',
    '1. Run: ' + cliSnippet(base, token),
    '2. Register stdio MCP server: command "norvane", args ["mcp"]',
    '',
    'After configuring, call the `workspace_info` tool to confirm the connection works.',
  ].join('\n');
}

export const MCP_TOOLS = [
  'workspace_info',
  'list_tree',
  'search_notes',
  'read_page',
  'create_page',
  'append_page',
  'update_page',
  'trash_page',
  'list_databases',
  'query_database',
  'upsert_database_row',
];

export const REST_ROUTES: readonly [method: string, path: string, note: string][] = [
  ['GET', '/api/v1/agent/workspace', 'Workspace info, roles & counts'],
  ['GET', '/api/v1/agent/tree', 'Folders, pages & databases'],
  ['GET', '/api/v1/agent/search?q=...', 'Full-text search with snippets'],
  ['GET', '/api/v1/agent/pages/:id', 'Read page as Markdown (?format=blocks)'],
  ['POST', '/api/v1/agent/pages', 'Create page or folder from Markdown'],
  ['POST', '/api/v1/agent/pages/:id/append', 'Append Markdown blocks'],
  ['PATCH', '/api/v1/agent/pages/:id', 'Rename, move, review or replace body'],
  ['DELETE', '/api/v1/agent/pages/:id', 'Move page to Trash (soft delete)'],
  ['GET', '/api/v1/agent/databases', 'List databases in workspace'],
  ['GET', '/api/v1/agent/databases/:id', 'Database schema & rows'],
  ['POST', '/api/v1/agent/databases/:id/rows', 'Add row (cells by name or ID)'],
  ['PATCH', '/api/v1/agent/databases/:id/rows/:rowId', 'Update row cells'],
  ['POST', '/api/v1/capture', 'Queue link or text capture into Inbox'],
];
