// The floating button that opens the chat pane. Kept apart from the panel so every workspace screen can draw it
// without loading the chat.
import { useRouterState } from '@tanstack/react-router';
import { resolveAiMode, useDeviceAiConfig } from '../../assistant/ai-client';
import { useShell } from '../../navigation/shell-state/use-shell';
import { useValue } from '../../navigation/shell-state/value-store';
import { useServerInfo } from '../../session/use-session';

/** "Open Ask AI": while the pane is closed, AI is not off and the route is neither the chat nor the settings. */
export function ChatPaneButton() {
  const { aiPane, isMobile } = useShell();
  const open = useValue(aiPane.open);
  const mode = resolveAiMode(useDeviceAiConfig(), useServerInfo().data?.features?.ai);
  const path = useRouterState({ select: (state) => state.location.pathname });
  if (open || mode.mode === 'off' || /\/(chat|settings)(\/|$)/.test(path.replace(/^\/w\/[^/]+/, ''))) return null;
  return (
    <button
      type="button"
      aria-label="Open Ask AI"
      title="Ask AI"
      onClick={() => aiPane.openPane()}
      // Above the narrow window's new-page button and bottom bar.
      className={`fixed ${isMobile ? 'bottom-[calc(8.5rem+env(safe-area-inset-bottom))] right-4' : 'bottom-6 right-6'} z-30 flex h-12 w-12 items-center justify-center rounded-full bg-neutral-900 text-white shadow-lg hover:bg-neutral-800 dark:bg-neutral-100 dark:text-neutral-900`}
    >
      AI
    </button>
  );
}

