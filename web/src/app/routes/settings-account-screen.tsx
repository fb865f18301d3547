// "/w/$workspaceId/settings/account": who is signed in, and what they can do about their account.
import { AccountSettings } from '../account/account-settings';
import { ACCOUNT_TEXT } from '../account/account-texts';
import { ScreenLayout } from '../shell/screen-layout';

export function SettingsAccountScreen() {
  return (
    <div data-screen="settings-account" className="h-full">
      <ScreenLayout title={ACCOUNT_TEXT.title}>
        <AccountSettings />
      </ScreenLayout>
    </div>
  );
}
