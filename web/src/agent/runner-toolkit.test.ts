import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { AgentTurnContext } from '../assistant/device/agent-toolkit';
import { agentToolkit } from './runner-toolkit';
import { openAgentWorkspace, type AgentWorkspace } from './testing/agent-workspace';

let w: AgentWorkspace;
beforeEach(async () => {
  w = await openAgentWorkspace('page Notes');
  await w.writePage('Notes', 'Hello');
});
afterEach(() => w.close());

const turn = (over: Partial<AgentTurnContext> = {}): AgentTurnContext => ({
  workspaceId: 'w1',
  store: w.store,
  docs: w.docs,
  indexDoc: w.index,
  userDoc: w.userDoc,
  userId: 'u1',
  canEdit: true,
  localNumbering: true,
  model: 'm1',
  messages: [{ role: 'user', content: 'rename my notes page to Journal please', source: 'typed' }],
  allowWithoutAsking: false,
  timeZone: 'UTC',
  ...over,
});

describe('the device runner\'s toolkit', () => {
  it('hands the runner the workspace tools of the turn, acting on the open workspace', async () => {
    const tools = agentToolkit.buildAgentTools(turn());
    expect(Object.keys(tools)).toContain('rename_node');
    expect(await tools.rename_node.execute({ nodeId: 'Notes', title: 'Journal' })).toMatchObject({ ok: true, afterTitle: 'Journal' });
    expect(await tools.create_folder.execute({ title: 'Made' })).toMatchObject({ ok: true });
  });

  it('gives the reading tools alone without edit rights', () => {
    expect(Object.keys(agentToolkit.buildAgentTools(turn({ canEdit: false })))).not.toContain('rename_node');
  });

  it('gives no tools to a turn without an open workspace', async () => {
    expect(agentToolkit.buildAgentTools(turn({ docs: undefined }))).toEqual({});
    expect(await agentToolkit.readPageContext(turn({ indexDoc: undefined }), 'Notes')).toBeUndefined();
  });

  it('reads an attached page as read_page does', async () => {
    expect(await agentToolkit.readPageContext(turn(), 'Notes')).toMatchObject({ id: 'Notes', title: 'Notes', path: ['Notes'], truncated: false, content: '<note_content>\nHello\n</note_content>' });
    expect(await agentToolkit.readPageContext(turn(), 'Nowhere')).toBeUndefined();
  });
});
