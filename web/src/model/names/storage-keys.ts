// Every key this application keeps in the browser's storage (localStorage) and its cookie, declared once. The
// spellings differ ("qb:", "qb.", "quillbranch-", "norvane:") because they were chosen at different times; browsers
// already hold values under each of them, so none is ever renamed.

/** The theme choice; index.html reads it before the first paint, with the same spelling. */
export const THEME_KEY = 'quillbranch-theme';
/** The id of the last local store known healthy. */
export const STORE_MARKER_KEY = 'qb:store';
/** A restart's store id, where the store cookie does not stick. */
export const RESTART_OK_KEY = 'qb:restart-ok';
/** "1" once the person chose to keep notes on this device without a server. */
export const CONTINUE_LOCAL_KEY = 'qb:continue-local';
/** The server address links are shared under. */
export const SERVER_URL_KEY = 'qb:server-url';
export const SIDEBAR_WIDTH_KEY = 'qb:sidebar-width';
export const SIDEBAR_COLLAPSED_KEY = 'qb:sidebar-collapsed';
export const AI_PANE_WIDTH_KEY = 'norvane:ai-pane-width';
/** This profile's own AI provider, as JSON; its API key is kept apart in a protected store. */
export const AI_CONFIG_KEY = 'norvane:ai-config';
/** The slash menu's recent items. */
export const SLASH_RECENT_KEY = 'qb.slash.recent';
/** The last text or highlight colour chosen, read by the colour menu and the highlight shortcut alike. */
export const LAST_COLOR_KEY = 'qb.color.last';
/** Followed by the page key: the collapsed block ids of that page on this device. */
export const COLLAPSED_PREFIX = 'qb.collapsed.';
/** Followed by scheme, "_" and port: the cookie naming the local store this profile is meant to have. */
export const STORE_COOKIE_PREFIX = 'qb_store_';
/** The browser sign-in under way: its verifier and state, until the callback is exchanged (an empty text: none). */
export const APP_GOOGLE_PENDING_KEY = 'norvane:app-google-pending';
/** A local workspace to upload once the person has signed in: {workspaceId, at}. */
export const PENDING_UPLOAD_KEY = 'norvane:pending-upload';
/** In sessionStorage: the user who just signed in again to confirm deleting their account. */
export const DELETE_REAUTH_USER_KEY = 'norvane:delete-reauth-user';
/** Followed by the workspace id: "off" once link previews were switched off for it from this device. */
export const LINK_PREVIEWS_PREFIX = 'norvane:link-previews:';
/** The shortcuts rebound on this device, as JSON {v: 1, keys}. */
export const SHORTCUTS_KEY = 'norvane:shortcuts';
/** Followed by the workspace id: the AI chats kept in full on this device, as a JSON list. */
export const AI_CHATS_PREFIX = 'norvane:ai-chats:';
/** Followed by the workspace id: list entries of chats whose messages are only on the server. */
export const AI_CHAT_STUBS_PREFIX = 'norvane:ai-chat-stubs:';
/** Followed by the workspace id: chat ids whose deletion the server is still owed. */
export const AI_CHAT_DELETES_PREFIX = 'norvane:ai-chat-deletes:';
