// Every event name declared once: the host's native events the page listens to (the host sends them under exactly
// these names, so they change only together with the host), and the page's own DOM events.

/** The window was minimised: write what is pending now. */
export const PAUSE_EVENT = 'qb://pause';
/** The window is asked to close: finish writing, then confirm. */
export const CLOSE_EVENT = 'qb://close-requested';
/** Files were dropped on the window; the payload carries positions, names, sizes and ids. */
export const FILE_DROP_EVENT = 'norvane://file-drop';
/** The page's own event carrying a native file drop to the element under the drop point. */
export const NATIVE_DROP_EVENT = 'norvane-native-file-drop';
/** Asks the workspace screens to open a workspace again after its access was lost. */
export const ACCESS_LOST_REOPEN_EVENT = 'norvane:access-lost-reopen';
/** The window event (detail: the workspace id) that makes every open chat of that workspace read its store again. */
export const AI_CHATS_RESET_EVENT = 'norvane:ai-chats-reset';
