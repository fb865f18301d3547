// Every sentence the chat panel shows, in one place.
import type { ChatSyncState } from '../../chat/sync-rules';

export const CHAT_TEXTS = {
  placeholder: 'Ask about your notes…',
  keysHint: 'Enter to send · Shift+Enter for new line',
  send: 'Send',
  stop: 'Stop',
  thinking: 'Thinking…',
  summarizing: 'Summarizing earlier messages…',
  olderLeftOut: 'Older messages were left out of this answer.',
  newChat: 'New chat',
  history: 'Chat history',
  historySynced: 'Synced across your devices for this workspace. Only you can see them.',
  historyLocal: 'Stored locally on this device for this workspace.',
  deviceOnly: 'On this device only',
  deleteThread: 'Delete chat',
  noThreads: 'No chats yet.',
  loadingChat: 'Loading chat…',
  connectToOpen: 'Connect to open this chat',
  attach: 'Attach workspace pages as context',
  attachSearch: 'Search pages',
  attachLimit: 'Maximum 5 attached pages reached.',
  attachEncrypted: 'Encrypted pages cannot be attached.',
  removeAttachment: 'Remove',
  selection: (count: number) => (count === 1 ? '1 selected block' : `${count} selected blocks`),
  clearSelection: 'Clear selection',
  offTitle: 'Connect an AI provider',
  offBody: 'AI is off by default. Connect Ollama or bring your own OpenAI, Anthropic, or OpenRouter API key to search and chat with your notes privately.',
  openAiSettings: 'Open AI settings',
  needsSyncTitle: 'Server AI works on synced workspaces',
  needsSyncBody: "This workspace is only on this device, so Server AI can't read it. Sync this workspace to use it, or use your own API key.",
  syncWorkspace: 'Sync this workspace…',
  ownKey: 'Use your own API key',
  closePane: 'Close',
  readOnly: 'This workspace is read-only',
} as const;

export const QUICK_PROMPTS = {
  plain: [
    { label: 'Summarize my recent notes', text: 'Summarize my recent notes' },
    { label: "What's in my Inbox?", text: "What's in my Inbox?" },
    { label: 'List my databases', text: 'List my databases' },
  ],
  pages: [
    { label: 'Summarize this page', text: 'Summarize this page concisely.' },
    { label: 'Translate this page', text: 'Translate this page into clear, natural English (or ask which language if already in English).' },
    { label: 'Analyze for insights', text: 'Analyze this page for key insights, gaps, or open questions.' },
    { label: 'Extract action items', text: 'Extract concrete action items from this page.' },
  ],
  selection: [
    { label: 'Summarize selection', text: 'Summarize the selected blocks concisely.' },
    { label: 'Improve writing', text: 'Improve the clarity and flow of the selected blocks.' },
    { label: 'Analyze for insights', text: 'Analyze the selected blocks for key insights, gaps, or questions.' },
    { label: 'Extract action items', text: 'Extract concrete action items from the selected blocks.' },
  ],
} as const;

export const SYNC_BADGES: Record<ChatSyncState, { label: string; detail: string }> = {
  synced: { label: 'Synced', detail: 'This chat is saved on the server and shows on your other devices.' },
  syncing: { label: 'Syncing…', detail: 'Saving this chat to the server for your other devices.' },
  retrying: { label: 'Not synced yet', detail: "This chat couldn't be saved to the server yet. It tries again when you're back online." },
  off: { label: 'This device only', detail: 'Chat sync is off: this chat stays on this device. Turn it on in Settings > AI.' },
  device: { label: 'This device only', detail: "This chat can't be synced, so it stays on this device." },
};

export const NO_SYNC_DETAIL = "This workspace doesn't sync, so this chat stays on this device.";
