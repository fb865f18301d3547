// The members and invites lists in the query cache, and the changes that reload them when they settle.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { MEMBERS_FRESH_MS, membersKey, readMembers } from '../../sync/keys/workspace-members';
import {
  changeRole,
  createInvites,
  listInvites,
  removeMember,
  renewInvite,
  revokeInvite,
  type OfferedRole,
} from './member-calls';

export const MEMBERS_POLL_MS = 15_000;
export const invitesKey = (workspaceId: string) => ['invites', workspaceId] as const;

/** Loaded while the workspace syncs and a session exists; refetched while shown and on every mount. */
export function useMembers(workspaceId: string, enabled: boolean) {
  return useQuery({
    queryKey: membersKey(workspaceId),
    queryFn: () => readMembers(workspaceId),
    enabled,
    staleTime: MEMBERS_FRESH_MS,
    refetchInterval: MEMBERS_POLL_MS,
    refetchOnMount: 'always',
    retry: false,
  });
}

export function useInvites(workspaceId: string, canManage: boolean) {
  return useQuery({
    queryKey: invitesKey(workspaceId),
    queryFn: () => listInvites(workspaceId),
    enabled: canManage,
    staleTime: MEMBERS_FRESH_MS,
    refetchInterval: MEMBERS_POLL_MS,
  });
}

export function useMemberChanges(workspaceId: string) {
  const client = useQueryClient();
  const reload = (key: readonly unknown[]) => () => client.invalidateQueries({ queryKey: key });
  const members = reload(membersKey(workspaceId));
  const invites = reload(invitesKey(workspaceId));
  return {
    changeRole: useMutation({ mutationFn: ({ userId, role }: { userId: string; role: OfferedRole }) => changeRole(workspaceId, userId, role), onSettled: members }),
    remove: useMutation({ mutationFn: (userId: string) => removeMember(workspaceId, userId), onSettled: members }),
    invite: useMutation({ mutationFn: ({ emails, role }: { emails: string[]; role: OfferedRole }) => createInvites(workspaceId, emails, role), onSettled: invites }),
    renew: useMutation({ mutationFn: (inviteId: string) => renewInvite(workspaceId, inviteId), onSettled: invites }),
    revoke: useMutation({ mutationFn: (inviteId: string) => revokeInvite(workspaceId, inviteId), onSettled: invites }),
  };
}
