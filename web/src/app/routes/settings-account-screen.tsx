// "/w/$workspaceId/settings/account": who is signed in, and what they can do about their account.
import { AccountSettings } from '../account/account-settings';

export function SettingsAccountScreen() {
  return (
    <div data-screen="settings-account">
      <AccountSettings />
    </div>
  );
}
