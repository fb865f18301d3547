// The server's copy of each person's AI chats per workspace: listed newest first (at most 200), read, saved with a
// conflict when the server's copy is newer, deleted one by one or all at once. Kept in `state.chats` under
// "{workspaceId}\n{userId}" as a Map of chat id → stored chat.
import { memberOf } from './stubs.mjs';

const LISTED = 200;
const MAX_BYTES = 1048576;

const isTime = (value) => Number.isInteger(value) && value >= 0;

function entryOf(chat) {
  return { id: chat.id, title: chat.title, createdAt: chat.createdAt, updatedAt: chat.updatedAt, messageCount: chat.messages.length, byteSize: chat.byteSize };
}

export function addChatRoutes(add, context) {
  const { state } = context;
  state.chats = new Map();

  /** The caller's chats of the workspace, or null once the refusal is sent. */
  const chatsOf = (ctx) => {
    const found = memberOf(ctx);
    if (!found) return null;
    const key = found.workspace.id + '\n' + found.user.id;
    if (!state.chats.has(key)) state.chats.set(key, new Map());
    return state.chats.get(key);
  };

  add('GET', '/api/v1/workspaces/{id}/ai/chats', (ctx) => {
    const chats = chatsOf(ctx);
    if (!chats) return;
    const newest = [...chats.values()].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, LISTED);
    ctx.reply(200, newest.map(entryOf));
  });

  add('GET', '/api/v1/workspaces/{id}/ai/chats/{chatId}', (ctx) => {
    const chats = chatsOf(ctx);
    if (!chats) return;
    const chat = chats.get(ctx.params.chatId);
    if (!chat) return ctx.error(404, 'NOT_FOUND', 'No such chat');
    ctx.reply(200, { ...entryOf(chat), contextPageIds: chat.contextPageIds, messages: chat.messages, summary: chat.summary });
  });

  add('PUT', '/api/v1/workspaces/{id}/ai/chats/{chatId}', (ctx) => {
    const chats = chatsOf(ctx);
    if (!chats) return;
    if (ctx.body.length > MAX_BYTES) return ctx.error(413, 'TOO_LARGE', 'The chat is too large');
    const body = ctx.json();
    const valid = body && typeof body.title === 'string' && isTime(body.createdAt) && isTime(body.updatedAt) && Array.isArray(body.messages) && Array.isArray(body.contextPageIds);
    if (!valid) return ctx.error(400, 'INVALID_REQUEST', 'Not a chat');
    const held = chats.get(ctx.params.chatId);
    if (held && held.updatedAt > body.updatedAt) {
      return ctx.reply(409, { error: { code: 'CHAT_CONFLICT', message: 'The server has a newer copy' }, updatedAt: held.updatedAt });
    }
    const chat = { id: ctx.params.chatId, ...body, byteSize: ctx.body.length };
    chats.set(chat.id, chat);
    ctx.reply(200, entryOf(chat));
  });

  add('DELETE', '/api/v1/workspaces/{id}/ai/chats/{chatId}', (ctx) => {
    const chats = chatsOf(ctx);
    if (!chats) return;
    if (!chats.delete(ctx.params.chatId)) return ctx.error(404, 'NOT_FOUND', 'No such chat');
    ctx.reply(204, Buffer.alloc(0));
  });

  add('DELETE', '/api/v1/workspaces/{id}/ai/chats', (ctx) => {
    const chats = chatsOf(ctx);
    if (!chats) return;
    const deleted = chats.size;
    chats.clear();
    ctx.reply(200, { deleted });
  });
}
