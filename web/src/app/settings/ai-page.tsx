// The settings page "ai": the server's AI and which source requests use, what the AI may do without asking, the
// review banner, then the chat history and the person's own provider.
import { useServerInfo } from '../../session/use-session';
import { isUsableDeviceConfig, resolveAiMode } from '../../assistant/ai-mode';
import type { AiSource } from '../../assistant/ai-shapes';
import { useDeviceAiConfig, writeDeviceAiConfig } from '../../assistant/device-ai-config';
import { getAiReviewBanner, setAiReviewBanner } from '../../documents/user-doc';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { toast } from 'sonner';
import { ChatHistorySettings } from '../chat/chat-history-settings';
import { DeviceAiProviderSection } from './ai-provider-section';
import { SettingsRow, SettingsSection, SwitchButton } from './settings-rows';
import { useDocValue } from '../../workspaces/use-doc-value';

export const AI_TEXT = {
  serverSection: 'Server AI',
  active: 'Active',
  notInUse: 'Not in use',
  enabled: 'Enabled',
  serverModel: (model: string) => `Configured on this server (${model}).`,
  serverPlain: 'Configured on this server for editor writing assist and workspace Chat.',
  source: 'Active source',
  sourceHelp: 'Choose whether AI requests use your own provider or this server.',
  confirmations: 'Confirmations',
  withoutAsking: 'Let AI change and delete without asking',
  withoutAskingHelp: 'The AI can delete pages and rows (to Trash) and change or delete database properties without asking first.',
  review: 'Review',
  reviewBanner: 'Review banner on AI pages',
  reviewBannerHelp: "Show a banner on pages an AI wrote, to mark them reviewed or undo the agent's changes.",
  saveFailed: 'Could not save the AI settings. Try again.',
};

const SOURCES: { id: AiSource; label: string }[] = [
  { id: 'auto', label: 'Automatic (Device first)' },
  { id: 'device', label: 'This device only' },
  { id: 'server', label: 'Server AI only' },
];

function Badge({ children }: { children: string }) {
  return <span className="rounded bg-black/5 px-1.5 py-0.5 text-xs font-medium dark:bg-white/10">{children}</span>;
}

function ServerAiSection() {
  const server = useServerInfo();
  const config = useDeviceAiConfig();
  const serverAi = server.data?.features?.ai;
  if (serverAi?.enabled !== true) return null;
  const mode = resolveAiMode(config, serverAi);
  const save = (source: AiSource) => writeDeviceAiConfig({ ...config, source }).catch(() => toast.error(AI_TEXT.saveFailed));
  return (
    <SettingsSection id="ai-server" title={AI_TEXT.serverSection} actions={<Badge>{mode.mode === 'server' ? AI_TEXT.active : AI_TEXT.notInUse}</Badge>}>
      <SettingsRow label={AI_TEXT.serverSection} help={serverAi.model ? AI_TEXT.serverModel(serverAi.model) : AI_TEXT.serverPlain}>
        <Badge>{AI_TEXT.enabled}</Badge>
      </SettingsRow>
      {isUsableDeviceConfig(config) && (
        <SettingsRow label={AI_TEXT.source} labelFor="ai-source" help={AI_TEXT.sourceHelp}>
          <select
            id="ai-source"
            value={config.source}
            onChange={(event) => void save(event.target.value as AiSource)}
            className="rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/15"
          >
            {SOURCES.map((source) => (
              <option key={source.id} value={source.id}>
                {source.label}
              </option>
            ))}
          </select>
        </SettingsRow>
      )}
    </SettingsSection>
  );
}

function ConfirmationsSection() {
  const config = useDeviceAiConfig();
  return (
    <SettingsSection id="ai-confirmations" title={AI_TEXT.confirmations}>
      <SettingsRow label={AI_TEXT.withoutAsking} help={AI_TEXT.withoutAskingHelp}>
        <SwitchButton
          checked={config.allowWithoutAsking}
          label={AI_TEXT.withoutAsking}
          onChange={(next) => void writeDeviceAiConfig({ ...config, allowWithoutAsking: next }).catch(() => toast.error(AI_TEXT.saveFailed))}
        />
      </SettingsRow>
    </SettingsSection>
  );
}

function ReviewSection() {
  const { userDoc } = useWorkspace();
  const shown = useDocValue(userDoc, () => getAiReviewBanner(userDoc));
  return (
    <SettingsSection id="ai-review" title={AI_TEXT.review}>
      <SettingsRow label={AI_TEXT.reviewBanner} help={AI_TEXT.reviewBannerHelp}>
        <SwitchButton checked={shown} label={AI_TEXT.reviewBanner} onChange={(next) => setAiReviewBanner(userDoc, next)} />
      </SettingsRow>
    </SettingsSection>
  );
}

export function AiPage() {
  const server = useServerInfo();
  return (
    <div data-screen="settings-ai">
      <ServerAiSection />
      <ConfirmationsSection />
      <ReviewSection />
      <div id="ai-chat-history">
        <ChatHistorySettings />
      </div>
      <DeviceAiProviderSection serverAi={server.data?.features?.ai} />
    </div>
  );
}
