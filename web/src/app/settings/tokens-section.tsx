// The "API tokens" section: the person's tokens with their use, creating one, and revoking.
import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { Button } from '../../ui/button';
import { ConfirmDialog } from '../shell/confirm-dialog';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { LISTS_FRESH_MS, listTokens, revokeToken, TOKENS_KEY, tokenLine, tokenName, type ApiToken } from './api-tokens';
import { ACTIVITY_KEY } from './agent-activity';
import { CreateTokenDialog } from './create-token-dialog';
import { DocsDialog } from './docs-dialog';
import { ListNote, SettingsRow, SettingsSection } from './settings-rows';

export const TOKENS_TEXT = {
  section: 'API tokens',
  docs: 'Docs',
  connect: 'Connect CLI, AI agents & capture',
  connectHelp: 'A token gives the norvane CLI, MCP agents, scripts or shortcuts scoped access to one workspace.',
  create: 'Create token',
  loadFailed: 'Tokens could not be loaded',
  loadFailedHelp: 'Check your connection and try again.',
  none: 'No tokens yet',
  noneHelp: 'Nothing can capture into your notes.',
  revoke: 'Revoke',
  revoking: 'Revoking…',
  revokeNote: 'Anything using it stops working right away. This cannot be undone.',
  revoked: 'Token revoked',
  revokeFailed: 'Could not revoke the token. Try again.',
};

export function useTokens() {
  return useQuery({ queryKey: TOKENS_KEY, queryFn: listTokens, staleTime: LISTS_FRESH_MS, retry: false });
}

function TokenRow({ token, onRevoke }: { token: ApiToken; onRevoke(): void }) {
  const name = tokenName(token);
  return (
    <div data-token-row={token.id} className="flex items-center gap-3 border-t border-black/5 py-3 dark:border-white/5">
      <div className="min-w-0 flex-1">
        <p className="text-sm font-medium">{name}</p>
        <p className="mt-0.5 text-xs opacity-70">{tokenLine(token, Date.now())}</p>
      </div>
      <Button size="sm" variant="outline" aria-label={token.name.trim() === '' ? 'Revoke token' : 'Revoke ' + token.name} onClick={onRevoke}>
        {TOKENS_TEXT.revoke}
      </Button>
    </div>
  );
}

export function TokensSection() {
  const [createOpen, setCreateOpen] = useState(false);
  const { workspaceId } = useWorkspace();
  const client = useQueryClient();
  const tokens = useTokens();
  const [docsOpen, setDocsOpen] = useState(false);
  const [revoking, setRevoking] = useState<ApiToken | null>(null);

  const revoke = async (token: ApiToken) => {
    try {
      await revokeToken(token.id);
      toast.success(TOKENS_TEXT.revoked);
    } catch {
      toast.error(TOKENS_TEXT.revokeFailed);
    } finally {
      void client.invalidateQueries({ queryKey: TOKENS_KEY });
      void client.invalidateQueries({ queryKey: ACTIVITY_KEY });
    }
  };

  return (
    <SettingsSection
      id="api-tokens"
      title={TOKENS_TEXT.section}
      actions={
        <Button size="sm" variant="ghost" onClick={() => setDocsOpen(true)}>
          {TOKENS_TEXT.docs}
        </Button>
      }
    >
      <SettingsRow label={TOKENS_TEXT.connect} help={TOKENS_TEXT.connectHelp}>
        <Button size="sm" onClick={() => setCreateOpen(true)}>
          {TOKENS_TEXT.create}
        </Button>
      </SettingsRow>
      {tokens.isError ? (
        <ListNote title={TOKENS_TEXT.loadFailed} help={TOKENS_TEXT.loadFailedHelp} onRetry={() => void tokens.refetch()} />
      ) : tokens.data && tokens.data.length === 0 ? (
        <ListNote title={TOKENS_TEXT.none} help={TOKENS_TEXT.noneHelp} />
      ) : (
        tokens.data?.map((token) => <TokenRow key={token.id} token={token} onRevoke={() => setRevoking(token)} />)
      )}
      <CreateTokenDialog open={createOpen} onOpenChange={setCreateOpen} currentWorkspaceId={workspaceId} />
      <DocsDialog open={docsOpen} onOpenChange={setDocsOpen} />
      <ConfirmDialog
        open={revoking !== null}
        onOpenChange={(open) => !open && setRevoking(null)}
        title={`Revoke "${revoking && revoking.name.trim() !== '' ? revoking.name : 'this token'}"?`}
        description={TOKENS_TEXT.revokeNote}
        confirmLabel={TOKENS_TEXT.revoke}
        busyLabel={TOKENS_TEXT.revoking}
        onConfirm={() => (revoking ? revoke(revoking) : undefined)}
      />
    </SettingsSection>
  );
}
