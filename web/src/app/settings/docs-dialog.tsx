// "API, CLI & MCP docs": how to connect an MCP client or the CLI, a prompt for AI assistants, and the REST routes,
// each with a placeholder where the person's token goes.
import { publicBaseUrl } from '../../session/connection';
import { useServerInfo } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../ui/tabs';
import { CopyBox } from './copy-button';
import { SkillHint } from './skill-hint';
import { captureCurlSnippet, cliQuickstart, localMcpSnippet, MCP_TOOLS, remoteMcpSnippet, REST_ROUTES, setupPrompt, TOKEN_PLACEHOLDER } from './token-snippets';

const COPY_FAILED = 'Could not copy. Select the text and copy it by hand.';

export function DocsDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const server = useServerInfo();
  const base = publicBaseUrl(server.data);
  const token = TOKEN_PLACEHOLDER;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        title="API, CLI & MCP docs"
        description={
          <>
            Authenticate requests with a workspace API token using <code className="font-mono text-xs">Authorization: Bearer {token}</code>.
          </>
        }
        size="md"
        closeButton
        data-dialog="api-docs"
      >
        <Tabs defaultValue="mcp">
          <TabsList>
            <TabsTrigger value="mcp">MCP</TabsTrigger>
            <TabsTrigger value="cli">CLI</TabsTrigger>
            <TabsTrigger value="prompt">AI Prompt</TabsTrigger>
            <TabsTrigger value="rest">REST API</TabsTrigger>
          </TabsList>
          <div className="max-h-[55vh] overflow-y-auto">
            <TabsContent value="mcp">
              <SkillHint />
              <p className="mt-2 text-sm">Connect Claude Code, Claude Desktop, Cursor, or any MCP client using either the remote HTTP endpoint or local stdio via the CLI.</p>
              <CopyBox title="Remote Streamable HTTP (no CLI install needed)" value={remoteMcpSnippet(base, token)} failure={COPY_FAILED} />
              <CopyBox title="Local stdio (after running norvane auth login)" value={localMcpSnippet()} failure={COPY_FAILED} />
              <p className="mt-3 text-sm font-medium">Available tools ({MCP_TOOLS.length})</p>
              <ul className="mt-1 flex flex-wrap gap-1">
                {MCP_TOOLS.map((tool) => (
                  <li key={tool} className="rounded bg-black/5 px-1.5 py-0.5 font-mono text-xs dark:bg-white/10">
                    {tool}
                  </li>
                ))}
              </ul>
            </TabsContent>
            <TabsContent value="cli">
              <SkillHint />
              <p className="mt-2 text-sm">
                Every command supports --json for scripts and coding agents, plus NORVANE_URL / NORVANE_TOKEN env vars. The CLI connects to your Norvane server over HTTP
                (local/offline Desktop bridge is planned).
              </p>
              <CopyBox title="Quickstart" value={cliQuickstart(base, token)} failure={COPY_FAILED} />
            </TabsContent>
            <TabsContent value="prompt">
              <p className="mt-2 text-sm">
                Copy and paste this prompt into Claude Code, Cursor, Claude Desktop, or another AI assistant after replacing <code className="font-mono text-xs">{token}</code> with your
                token.
              </p>
              <CopyBox title="Setup prompt for AI assistants" value={setupPrompt(base, token)} failure={COPY_FAILED} />
            </TabsContent>
            <TabsContent value="rest">
              <table className="mt-2 w-full text-left text-xs">
                <tbody>
                  {REST_ROUTES.map(([method, path, note]) => (
                    <tr key={method + path} className="border-t border-black/5 dark:border-white/5">
                      <td className="py-1 pr-2 font-mono font-medium">{method}</td>
                      <td className="py-1 pr-2 font-mono">{path}</td>
                      <td className="py-1 opacity-70">{note}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <CopyBox title="Capture example" value={captureCurlSnippet(base, token)} failure={COPY_FAILED} />
            </TabsContent>
          </div>
        </Tabs>
        <div className="mt-4 flex justify-end">
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            Close
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
