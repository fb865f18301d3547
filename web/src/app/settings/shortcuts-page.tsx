// The settings page "shortcuts": this device's keys, recorded, switched off and reset in the shortcuts section.
import { ShortcutsSection } from './shortcuts-section';

export function ShortcutsPage() {
  return (
    <div data-screen="settings-shortcuts">
      <ShortcutsSection />
    </div>
  );
}
