// The settings page "api": the person's API tokens, then capture from a phone.
import { CaptureSection } from './capture-section';
import { TokensSection } from './tokens-section';

export function ApiPage() {
  return (
    <div data-screen="settings-api">
      <TokensSection />
      <CaptureSection />
    </div>
  );
}
