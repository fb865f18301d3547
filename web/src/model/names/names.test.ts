// Every persisted name pinned to its exact text: browsers, stores and other tabs already hold data under these, so a
// rename here would lose it.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import * as channelNames from './channel-names';
import * as eventNames from './event-names';
import * as lockNames from './lock-names';
import * as metaKeys from './meta-keys';
import * as storageKeys from './storage-keys';

function pinned(registry: Record<string, unknown>, expected: Record<string, string>) {
  it('declares exactly the pinned names', () => {
    const strings = Object.fromEntries(Object.entries(registry).filter(([, value]) => typeof value === 'string'));
    expect(strings).toEqual(expected);
  });
  it('gives every name its own text', () => {
    const texts = Object.values(expected);
    expect(new Set(texts).size).toBe(texts.length);
  });
}

describe('browser storage keys', () => {
  pinned(storageKeys, {
    THEME_KEY: 'quillbranch-theme',
    STORE_MARKER_KEY: 'qb:store',
    RESTART_OK_KEY: 'qb:restart-ok',
    CONTINUE_LOCAL_KEY: 'qb:continue-local',
    SERVER_URL_KEY: 'qb:server-url',
    SIDEBAR_WIDTH_KEY: 'qb:sidebar-width',
    SIDEBAR_COLLAPSED_KEY: 'qb:sidebar-collapsed',
    AI_PANE_WIDTH_KEY: 'norvane:ai-pane-width',
    AI_CONFIG_KEY: 'norvane:ai-config',
    SLASH_RECENT_KEY: 'qb.slash.recent',
    LAST_COLOR_KEY: 'qb.color.last',
    COLLAPSED_PREFIX: 'qb.collapsed.',
    STORE_COOKIE_PREFIX: 'qb_store_',
    APP_GOOGLE_PENDING_KEY: 'norvane:app-google-pending',
    PENDING_UPLOAD_KEY: 'norvane:pending-upload',
    DELETE_REAUTH_USER_KEY: 'norvane:delete-reauth-user',
    LINK_PREVIEWS_PREFIX: 'norvane:link-previews:',
    SHORTCUTS_KEY: 'norvane:shortcuts',
    AI_CHATS_PREFIX: 'norvane:ai-chats:',
    AI_CHAT_STUBS_PREFIX: 'norvane:ai-chat-stubs:',
    AI_CHAT_DELETES_PREFIX: 'norvane:ai-chat-deletes:',
  });

  it('is the key the page reads its theme from before the first paint', () => {
    const html = readFileSync(new URL('../../../index.html', import.meta.url), 'utf8');
    expect(html).toContain(`localStorage.getItem(${JSON.stringify(storageKeys.THEME_KEY)})`);
  });
});

describe('meta keys', () => {
  pinned(metaKeys, {
    SCHEMA_VERSION_KEY: 'schema_version',
    SEARCH_VERSION_KEY: 'search_version',
    SEARCH_SYNC_PREFIX: 'search_sync:',
    MIRROR_PREFIX: 'mirror_',
    MIRROR_STORE_KEY: 'mirror_store',
    MIRROR_SEQ_KEY: 'mirror_seq',
    BLOB_GC_MARKS_KEY: 'blob.gc.marks',
    BLOB_GC_SEEN_KEY: 'blob.gc.seen',
    BLOB_GC_LAST_RUN_KEY: 'blob.gc.lastRun',
    BLOB_PENDING_PREFIX: 'blob.pending:',
    BLOB_FAILED_PREFIX: 'blob.failed:',
    LOCAL_USER_KEY: 'local_user',
    WORKSPACES_KEY: 'workspaces',
    LAST_WORKSPACE_KEY: 'last_workspace',
    SYNC_DIRTY_PREFIX: 'sync.dirty:',
    SYNC_CURSOR_PREFIX: 'sync.cursor:',
    SYNC_RETRY_PREFIX: 'sync.retry:',
    E2EE_SEALED_PREFIX: 'e2ee_sealed:',
    LAST_BACKUP_PREFIX: 'last_backup:',
  });

  it('keys the search state of a workspace by its id', () => {
    expect(metaKeys.searchSyncKey('w1')).toBe('search_sync:w1');
  });
});

describe('Web Lock and BroadcastChannel names', () => {
  pinned(lockNames, {
    DB_LOCK: 'quillbranch:db',
    STORE_ID_LOCK: 'quillbranch:store-id',
    IDENTITY_LOCK: 'quillbranch:identity',
    NUMBERING_LOCK_PREFIX: 'quillbranch:numbering:',
    SYNC_DIRTY_LOCK_PREFIX: 'quillbranch:sync-dirty:',
  });

  pinned(channelNames, {
    DB_CHANNEL: 'quillbranch:db-rpc',
    WORKSPACE_CHANNEL_PREFIX: 'quillbranch:ws:',
  });
});

// The host's C++ sources, wherever they sit under src/: the texts of their string constants.
function hostConstants(): Set<string> {
  const root = fileURLToPath(new URL('../../../../src', import.meta.url));
  const found = new Set<string>();
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (/\.(h|cpp)$/.test(entry.name)) {
        for (const match of readFileSync(path, 'utf8').matchAll(/constexpr[^=;]*=\s*"([^"]*)"/g)) found.add(match[1]);
      }
    }
  };
  walk(root);
  return found;
}

describe('event names', () => {
  pinned(eventNames, {
    PAUSE_EVENT: 'qb://pause',
    CLOSE_EVENT: 'qb://close-requested',
    FILE_DROP_EVENT: 'norvane://file-drop',
    NATIVE_DROP_EVENT: 'norvane-native-file-drop',
    ACCESS_LOST_REOPEN_EVENT: 'norvane:access-lost-reopen',
    AI_CHATS_RESET_EVENT: 'norvane:ai-chats-reset',
  });

  it.each([eventNames.PAUSE_EVENT, eventNames.CLOSE_EVENT, eventNames.FILE_DROP_EVENT])(
    'listens to %s under the name the host sends',
    (name) => {
      expect(hostConstants()).toContain(name);
    },
  );
});
