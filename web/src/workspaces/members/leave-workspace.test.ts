import { describe, expect, it, vi } from 'vitest';
import { WorkspaceRequestError } from '../../session/errors';
import { isBeingRemoved } from '../being-removed';
import { leaveWorkspace, LocalRemovalError, type LeaveInput } from './leave-workspace';

function setup(over: Partial<LeaveInput> = {}) {
  const log: string[] = [];
  const later: (() => void)[] = [];
  const input: LeaveInput = {
    workspaceId: 'w1',
    selfId: 'me',
    store: {
      listDocs: async () => ['ws:w1:index'],
      deleteDocs: async (names) => void log.push('delete ' + names.join()),
      getMeta: async () => undefined,
      setMeta: async () => {},
    },
    registry: { removeWorkspaces: async (ids) => void log.push('unlist ' + ids.join()) },
    goToStart: () => log.push('start'),
    remove: async (id, user) => void log.push(`leave ${id} ${user}`),
    later: (run) => void later.push(run),
    ...over,
  };
  return { input, log, later };
}

describe('leaveWorkspace', () => {
  it('leaves on the server, removes the copy, goes to the start and removes it once more later', async () => {
    const { input, log, later } = setup();
    await leaveWorkspace(input);
    expect(log).toEqual(['leave w1 me', 'delete ws:w1:index', 'unlist w1', 'start']);
    expect(isBeingRemoved('w1')).toBe(true);
    later[0]();
    await vi.waitFor(() => expect(isBeingRemoved('w1')).toBe(false));
    expect(log.slice(4)).toEqual(['delete ws:w1:index', 'unlist w1']);
  });

  it('keeps everything and clears the mark when the server refuses', async () => {
    const { input, log } = setup({ remove: async () => Promise.reject(new WorkspaceRequestError('no', 400, 'OWNER_REQUIRED')) });
    await expect(leaveWorkspace(input)).rejects.toMatchObject({ code: 'OWNER_REQUIRED' });
    expect(log).toEqual([]);
    expect(isBeingRemoved('w1')).toBe(false);
  });

  it('says the copy could not be removed, and stays on the screen', async () => {
    const { input, log } = setup();
    input.registry = { removeWorkspaces: async () => Promise.reject(new Error('locked')) };
    await expect(leaveWorkspace(input)).rejects.toBeInstanceOf(LocalRemovalError);
    expect(log).not.toContain('start');
    expect(isBeingRemoved('w1')).toBe(false);
  });
});
