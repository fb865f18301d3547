// The settings page "shortcuts": the keys of this device. Until keys can be rebound it shows the ones in use.
import { getNativePlatform } from '../../session/connection';
import { isApplePlatform, keysText, type KeyPlatform, type SidebarShortcut } from '../sidebar/shortcut-keys';
import { RowValue, SettingsRow, SettingsSection } from './settings-rows';

const SHOWN: { id: SidebarShortcut; label: string }[] = [
  { id: 'palette', label: 'Search and commands' },
  { id: 'new-page', label: 'New page' },
  { id: 'journal', label: "Today's journal" },
  { id: 'toggle-sidebar', label: 'Show or hide the sidebar' },
  { id: 'pin-tabs', label: 'Open a pinned page' },
];

/** The keys of this device: Apple's caps, and the desktop host's own chords. */
export function keyPlatform(): KeyPlatform {
  return { apple: typeof navigator !== 'undefined' && isApplePlatform(navigator.platform), desktop: getNativePlatform()?.kind === 'desktop' };
}

export function ShortcutsPage() {
  const platform = keyPlatform();
  return (
    <div data-screen="settings-shortcuts">
      <SettingsSection id="shortcuts" title="Shortcuts">
        {SHOWN.map((shortcut) => (
          <SettingsRow key={shortcut.id} label={shortcut.label}>
            <RowValue>
              <kbd className="rounded border border-black/15 px-1.5 py-0.5 font-mono text-xs dark:border-white/15">{keysText(shortcut.id, platform)}</kbd>
            </RowValue>
          </SettingsRow>
        ))}
      </SettingsSection>
    </div>
  );
}
