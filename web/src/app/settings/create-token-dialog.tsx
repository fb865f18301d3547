// "Create an API token": name, workspace, permissions, expiry and an optional daily limit; once created, the token
// is shown this one time with the snippets that use it.
import { useMemo, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { publicBaseUrl } from '../../session/connection';
import { useServerInfo } from '../../session/use-session';
import { Button } from '../../ui/button';
import { Dialog, DialogContent } from '../../ui/dialog';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../ui/tabs';
import { useServerWorkspaces } from '../../workspaces/use-server-workspaces';
import {
  createToken,
  EXPIRY_CHOICES,
  offeredPresets,
  readDailyLimit,
  serverMessage,
  TOKENS_KEY,
  type CreatedToken,
  type CreateTokenBody,
  type PresetId,
} from './api-tokens';
import { CopyButton, CopyBox } from './copy-button';
import { ACTIVITY_KEY } from './agent-activity';
import { captureCurlSnippet, cliSnippet, remoteMcpSnippet, snippetTabs, type SnippetTab } from './token-snippets';
import { InlineError } from './settings-rows';
import { SkillHint } from './skill-hint';

export const CREATE_TEXT = {
  title: 'Create an API token',
  description: 'Choose a workspace and permissions for the CLI, MCP agents, or capture.',
  name: 'Name',
  namePlaceholder: 'Claude Code CLI',
  workspace: 'Workspace',
  loading: 'Loading…',
  noWorkspace: 'No workspace on the server',
  permissions: 'Permissions',
  expires: 'Expires',
  limit: 'Max changes per day',
  limitPlaceholder: 'No limit',
  limitHelp: 'Optional. The token stops changing notes once it has made this many changes in 24 hours.',
  limitInvalid: 'Enter a whole number from 1 to 1,000,000, or leave it empty.',
  create: 'Create token',
  creating: 'Creating…',
  failed: 'The token could not be created. Try again.',
  copyTitle: 'Copy your token now',
  copyNote: 'This is the only time it is shown. Store it somewhere safe; if it is lost, revoke it and create another.',
  copyToken: 'Copy token',
  copyTokenFailed: 'Could not copy. Select the token and copy it by hand.',
  copySnippetFailed: 'Could not copy. Select the snippet and copy it by hand.',
  done: 'Done',
};

const TAB_LABELS: Record<SnippetTab, string> = { cli: 'CLI', mcp: 'MCP', capture: 'Capture cURL' };
const NAME_MAX = 100;
const FIELD = 'w-full rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/15';

function Created({ created, onDone }: { created: CreatedToken; onDone(): void }) {
  const server = useServerInfo();
  const base = publicBaseUrl(server.data);
  const tabs = snippetTabs(created.scopes);
  const snippet = (tab: SnippetTab) =>
    tab === 'cli' ? cliSnippet(base, created.token) : tab === 'mcp' ? remoteMcpSnippet(base, created.token) : captureCurlSnippet(base, created.token);
  return (
    <div data-created-token="" className="mt-4">
      <p className="text-sm font-semibold">{CREATE_TEXT.copyTitle}</p>
      <p className="mt-1 text-sm opacity-70">{CREATE_TEXT.copyNote}</p>
      <div className="mt-3 flex items-start gap-2">
        <code data-token="" className="min-w-0 flex-1 select-all break-all rounded bg-black/5 p-2 font-mono text-xs dark:bg-white/10">
          {created.token}
        </code>
        <CopyButton value={created.token} label={CREATE_TEXT.copyToken} failure={CREATE_TEXT.copyTokenFailed} />
      </div>
      {tabs.length > 0 && (
        <Tabs defaultValue={tabs[0]} className="mt-4">
          <TabsList>
            {tabs.map((tab) => (
              <TabsTrigger key={tab} value={tab}>
                {TAB_LABELS[tab]}
              </TabsTrigger>
            ))}
          </TabsList>
          {tabs.map((tab) => (
            <TabsContent key={tab} value={tab}>
              <CopyBox value={snippet(tab)} failure={CREATE_TEXT.copySnippetFailed} />
            </TabsContent>
          ))}
        </Tabs>
      )}
      {(created.scopes.includes('read') || created.scopes.includes('write')) && <SkillHint />}
      <div className="mt-4 flex justify-end">
        <Button onClick={onDone}>{CREATE_TEXT.done}</Button>
      </div>
    </div>
  );
}

function CreateForm({ currentWorkspaceId, onCreated }: { currentWorkspaceId: string; onCreated(token: CreatedToken): void }) {
  const client = useQueryClient();
  const workspaces = useServerWorkspaces();
  const list = workspaces.data ?? [];
  const [name, setName] = useState('');
  const [chosenWorkspace, setWorkspace] = useState<string | null>(null);
  const [chosenPreset, setPreset] = useState<PresetId>('read-write');
  const [expiry, setExpiry] = useState<number | null>(null);
  const [limitText, setLimitText] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const workspaceId = chosenWorkspace ?? (list.some((w) => w.id === currentWorkspaceId) ? currentWorkspaceId : (list[0]?.id ?? null));
  const role = list.find((w) => w.id === workspaceId)?.role;
  const presets = useMemo(() => offeredPresets(role), [role]);
  const preset = presets.find((p) => p.id === chosenPreset) ?? presets.find((p) => p.id === 'read-write') ?? presets[0];
  const writes = preset.scopes.includes('write');
  const limit = writes ? readDailyLimit(limitText) : ({ valid: true, limit: null } as const);
  const ready = !busy && workspaceId !== null && name.trim() !== '' && limit.valid;

  const submit = async () => {
    if (!ready || workspaceId === null || !limit.valid) return;
    setBusy(true);
    setError(null);
    const body: CreateTokenBody = { name: name.trim(), workspaceId, expiresInDays: expiry, scopes: preset.scopes };
    if (limit.limit !== null) body.dailyWriteLimit = limit.limit;
    try {
      const created = await createToken(body);
      void client.invalidateQueries({ queryKey: TOKENS_KEY });
      void client.invalidateQueries({ queryKey: ACTIVITY_KEY });
      onCreated(created);
    } catch (failure) {
      setError(serverMessage(failure, CREATE_TEXT.failed));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
      className="mt-4 flex flex-col gap-3"
    >
      <label className="text-sm font-medium">
        {CREATE_TEXT.name}
        <input required maxLength={NAME_MAX} placeholder={CREATE_TEXT.namePlaceholder} value={name} onChange={(e) => setName(e.target.value)} className={FIELD} />
      </label>
      <label className="text-sm font-medium">
        {CREATE_TEXT.workspace}
        {workspaces.isPending ? (
          <p className="text-sm font-normal opacity-70">{CREATE_TEXT.loading}</p>
        ) : list.length === 0 ? (
          <p className="text-sm font-normal opacity-70">{CREATE_TEXT.noWorkspace}</p>
        ) : (
          <select value={workspaceId ?? ''} onChange={(e) => setWorkspace(e.target.value)} className={FIELD}>
            {list.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        )}
      </label>
      <label className="text-sm font-medium">
        {CREATE_TEXT.permissions}
        <select value={preset.id} onChange={(e) => setPreset(e.target.value as PresetId)} className={FIELD}>
          {presets.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
        <span className="mt-1 block text-xs font-normal opacity-70">{preset.description}</span>
      </label>
      <label className="text-sm font-medium">
        {CREATE_TEXT.expires}
        <select value={expiry === null ? '' : String(expiry)} onChange={(e) => setExpiry(e.target.value === '' ? null : Number(e.target.value))} className={FIELD}>
          {EXPIRY_CHOICES.map((choice) => (
            <option key={choice.label} value={choice.days === null ? '' : String(choice.days)}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      {writes && (
        <label className="text-sm font-medium">
          {CREATE_TEXT.limit}
          <input inputMode="numeric" placeholder={CREATE_TEXT.limitPlaceholder} value={limitText} onChange={(e) => setLimitText(e.target.value)} aria-invalid={!limit.valid} className={FIELD} />
          <span className={`mt-1 block text-xs font-normal ${limit.valid ? 'opacity-70' : 'text-red-600'}`}>{limit.valid ? CREATE_TEXT.limitHelp : CREATE_TEXT.limitInvalid}</span>
        </label>
      )}
      {error && <InlineError className="block text-sm">{error}</InlineError>}
      <div className="flex justify-end">
        <Button type="submit" disabled={!ready}>
          {busy ? CREATE_TEXT.creating : CREATE_TEXT.create}
        </Button>
      </div>
    </form>
  );
}

export function CreateTokenDialog({ open, onOpenChange, currentWorkspaceId }: { open: boolean; onOpenChange(open: boolean): void; currentWorkspaceId: string }) {
  const [created, setCreated] = useState<CreatedToken | null>(null);
  // A new form each time the dialog opens: closing resets every field.
  const [generation, setGeneration] = useState(0);
  const change = (next: boolean) => {
    if (!next) {
      setCreated(null);
      setGeneration((n) => n + 1);
    }
    onOpenChange(next);
  };
  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent title={CREATE_TEXT.title} description={CREATE_TEXT.description} size="md" closeButton data-dialog="create-token">
        {created ? <Created created={created} onDone={() => change(false)} /> : <CreateForm key={generation} currentWorkspaceId={currentWorkspaceId} onCreated={setCreated} />}
      </DialogContent>
    </Dialog>
  );
}
