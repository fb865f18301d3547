// The update rows of the About settings page: the check by hand with its state, and the automatic check's switch.
// Shown only where the host has an updater.
import { Loader2 } from 'lucide-react';
import { Button } from '../ui/button';
import { useUpdateCheck } from './auto-check';
import { undismissUpdate, updatesMember } from './update-state';

function Row({ title, description, children }: { title: string; description?: string | null; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 py-3" data-row={title}>
      <div>
        <div className="text-sm font-medium">{title}</div>
        {description && <div className="text-xs opacity-70">{description}</div>}
      </div>
      {children}
    </div>
  );
}

export function checkDescription(state: { checking: boolean; lastError: string | null; lastChecked: number | null; available: unknown }): string | null {
  if (state.checking) return 'Checking...';
  if (state.lastError) return `Couldn't check for updates: ${state.lastError}`;
  if (state.lastChecked !== null && state.available === null) return "You're up to date";
  return null;
}

export function UpdateSettingsRows() {
  const update = useUpdateCheck();
  if (!updatesMember()) return null;
  return (
    <>
      <Row title="Check for updates" description={checkDescription(update)}>
        {update.available && !update.checking ? (
          <Button size="sm" onClick={undismissUpdate}>
            Norvane {update.available.version} is available
          </Button>
        ) : (
          <Button size="sm" variant="outline" disabled={update.checking} onClick={() => void update.checkNow()}>
            {update.checking && <Loader2 size={14} className="animate-spin" />}
            Check for updates
          </Button>
        )}
      </Row>
      <Row title="Automatically check for updates" description="Checks once a day and asks before installing anything. Saved on this device.">
        <input
          type="checkbox"
          role="switch"
          aria-label="Automatically check for updates"
          checked={update.autoCheck}
          onChange={(event) => update.setAutoCheck(event.target.checked)}
        />
      </Row>
    </>
  );
}
