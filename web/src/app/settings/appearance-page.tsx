// The settings page "appearance": the theme (this device), how deep the sidebar opens (the person, in this
// workspace) and where database rows open (this device).
import type { ReactNode } from 'react';
import { usePeekMode } from '../../databases/screens/row/peek-mode';
import { getSidebarMaxDepth, setSidebarMaxDepth, type SidebarDepth } from '../../documents/user-doc';
import { useWorkspace } from '../../workspaces/workspace-provider';
import { useTheme, type ThemeChoice } from '../boot/theme';
import { SettingsRow, SettingsSection } from './settings-rows';
import { useDocValue } from '../../workspaces/use-doc-value';

export const APPEARANCE_TEXT = {
  section: 'Appearance',
  theme: 'Theme',
  themeHelp: 'Light, dark, or follow your system. Saved on this device.',
  depth: 'Sidebar auto-expand depth',
  depthHelp:
    'When you open a page, the sidebar opens its folders down to this level, folders included. Deeper levels stay closed until you expand them yourself. Saved for you in this workspace.',
  allLevels: 'All levels',
  peek: 'Open rows in',
  peekHelp: 'Where a database row opens when you click it: a panel on the right, or a dialog in the center. Saved on this device.',
};

const THEMES: { id: ThemeChoice; label: string }[] = [
  { id: 'light', label: 'Light' },
  { id: 'dark', label: 'Dark' },
  { id: 'system', label: 'System' },
];
const DEPTHS: SidebarDepth[] = [2, 3, 4, 5];

function Choices<T extends string>({ label, value, choices, onChoose }: { label: string; value: T; choices: { id: T; label: ReactNode }[]; onChoose(id: T): void }) {
  return (
    <div role="group" aria-label={label} className="flex overflow-hidden rounded-md border border-black/15 dark:border-white/15">
      {choices.map((choice) => (
        <button
          key={choice.id}
          type="button"
          aria-pressed={choice.id === value}
          onClick={() => onChoose(choice.id)}
          className={`px-3 py-1 text-sm ${choice.id === value ? 'bg-black/10 font-medium dark:bg-white/15' : 'hover:bg-black/5 dark:hover:bg-white/10'}`}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

export function AppearancePage() {
  const { theme, setTheme } = useTheme();
  const { userDoc } = useWorkspace();
  const depth = useDocValue(userDoc, () => getSidebarMaxDepth(userDoc));
  const [peek, setPeek] = usePeekMode();
  return (
    <div data-screen="settings-appearance">
      <SettingsSection id="appearance" title={APPEARANCE_TEXT.section}>
        <SettingsRow label={APPEARANCE_TEXT.theme} help={APPEARANCE_TEXT.themeHelp}>
          <Choices label={APPEARANCE_TEXT.theme} value={theme} choices={THEMES} onChoose={setTheme} />
        </SettingsRow>
        <SettingsRow label={APPEARANCE_TEXT.depth} labelFor="sidebar-depth" help={APPEARANCE_TEXT.depthHelp}>
          <select
            id="sidebar-depth"
            value={depth === null ? 'all' : String(depth)}
            onChange={(event) => setSidebarMaxDepth(userDoc, event.target.value === 'all' ? null : (Number(event.target.value) as SidebarDepth))}
            className="rounded-md border border-black/15 bg-transparent px-2 py-1 text-sm dark:border-white/15"
          >
            <option value="all">{APPEARANCE_TEXT.allLevels}</option>
            {DEPTHS.map((level) => (
              <option key={level} value={String(level)}>
                {level} levels
              </option>
            ))}
          </select>
        </SettingsRow>
        <SettingsRow label={APPEARANCE_TEXT.peek} help={APPEARANCE_TEXT.peekHelp}>
          <Choices
            label={APPEARANCE_TEXT.peek}
            value={peek}
            choices={[
              { id: 'side', label: 'Side peek' },
              { id: 'center', label: 'Center peek' },
            ]}
            onChoose={setPeek}
          />
        </SettingsRow>
      </SettingsSection>
    </div>
  );
}
