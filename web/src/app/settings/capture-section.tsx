// "Capture from iPhone": how to build a share-sheet shortcut that posts links and text into the Inbox.
import { publicBaseUrl } from '../../session/connection';
import { useServerInfo } from '../../session/use-session';
import { Button } from '../../ui/button';
import { CopyIconButton } from './copy-button';
import { SettingsRow, SettingsSection } from './settings-rows';
import { TOKEN_PLACEHOLDER } from './token-snippets';

const COPY_FAILED = 'Could not copy. Select the text and copy it yourself.';

const STEPS = [
  'Open Shortcuts on your iPhone and make a new shortcut. Turn on "Show in Share Sheet" and accept URLs and text.',
  'Add "Get Contents of URL" with the address below, Method POST, Request Body JSON.',
  'Add the header and the JSON fields (url and text, both from "Shortcut Input"). Paste your token after "Bearer ".',
  'Add "Show Notification" to say it was sent. Share a link from Safari and pick the shortcut.',
];

function Field({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center gap-2 py-1">
      <span className="w-28 shrink-0 text-xs font-medium">{label}</span>
      <code className="min-w-0 flex-1 break-all rounded bg-black/5 px-1.5 py-0.5 font-mono text-xs dark:bg-white/10">{value}</code>
      <CopyIconButton value={value} accessibleName={'Copy ' + label.toLowerCase()} failure={COPY_FAILED} />
    </div>
  );
}

export function CaptureSection() {
  const server = useServerInfo();
  const base = publicBaseUrl(server.data);
  const scrollToTokens = () => {
    document.getElementById('api-tokens')?.scrollIntoView({ behavior: 'smooth' });
  };
  return (
    <SettingsSection id="capture" title="Capture from iPhone">
      <SettingsRow label="Server" help="The address your shortcut sends to.">
        <code className="font-mono text-xs">{base}</code>
        <CopyIconButton value={base} accessibleName="Copy server" failure={COPY_FAILED} />
      </SettingsRow>
      <SettingsRow label="API token" help="The shortcut signs in with a token that can only add to an Inbox.">
        <Button size="sm" variant="outline" onClick={scrollToTokens}>
          Create API token
        </Button>
      </SettingsRow>
      <ol className="mt-2 list-decimal space-y-1 pl-5 text-sm">
        {STEPS.map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      <div className="mt-3">
        <Field label="URL" value={base + '/api/v1/capture'} />
        <Field label="Header name" value="Authorization" />
        <Field label="Header value" value={'Bearer ' + TOKEN_PLACEHOLDER} />
        <Field label="JSON body" value={'{ "url": <Shortcut Input>, "text": <Shortcut Input> }'} />
      </div>
    </SettingsSection>
  );
}
