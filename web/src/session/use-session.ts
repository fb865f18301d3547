// The server state in the query cache: "server-info", "session" and "account-methods", the actions that change
// them (always through `refreshAuthState`, never by editing a cached record), and the connection of the host to a
// server address. Every reader subscribes to the cache, so one refresh reaches every screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useMutation, useQuery, useQueryClient, type QueryClient, type UseQueryResult } from '@tanstack/react-query';
import { fetchAccountMethods, disconnectGoogle, deleteAccount } from './account';
import { authCall, getAuthClient } from './auth-client';
import { forgetToken, getNativePlatform, getServerUrl, onSessionRejected, publicBaseUrl, storeServerUrl } from './connection';
import { isOlderVersion, parseServerAddress } from './normalise';
import type { AuthSession, ServerInfo } from './server-info-shape';
import { fetchServerInfo, fetchSession, readContinueLocal, setContinueLocal } from './server-state';
import { messageOf } from './errors';

export const SERVER_INFO_KEY = ['server-info'] as const;
export const SESSION_KEY = ['session'] as const;
export const ACCOUNT_METHODS_KEY = ['account-methods'] as const;

export const SERVER_INFO_FRESH_MS = 30_000;
export const SERVER_INFO_POLL_MS = 15_000;
export const SESSION_FRESH_MS = 10_000;
export const ACCOUNT_METHODS_FRESH_MS = 10_000;
export const OLDEST_SERVER = '0.1.0';

export const CONNECT_FAILED = "Couldn't connect. Check the address, or ask the server's admin to update it and allow the app.";
export const SERVER_TOO_OLD = 'This server is too old for the app. Ask its admin to update.';

/** While no server answers (and one is set), the poll keeps asking so a server that comes back is found. */
export function serverInfoPollInterval(data: ServerInfo | null | undefined): number | false {
  return data === null && getServerUrl() ? SERVER_INFO_POLL_MS : false;
}

export function serverInfoQueryOptions() {
  return {
    queryKey: SERVER_INFO_KEY,
    queryFn: ({ signal }: { signal: AbortSignal }) => fetchServerInfo(signal),
    staleTime: SERVER_INFO_FRESH_MS,
    retry: false,
    refetchInterval: (query: { state: { data: ServerInfo | null | undefined } }) => serverInfoPollInterval(query.state.data),
    refetchIntervalInBackground: true,
  };
}

export function useServerInfo(): UseQueryResult<ServerInfo | null> {
  return useQuery(serverInfoQueryOptions());
}

export function useSession(): UseQueryResult<AuthSession | null> {
  const info = useServerInfo();
  return useQuery({ queryKey: SESSION_KEY, queryFn: fetchSession, staleTime: SESSION_FRESH_MS, retry: false, enabled: info.data?.hasUsers === true });
}

export function useAccountMethods(enabled: boolean) {
  return useQuery({ queryKey: ACCOUNT_METHODS_KEY, queryFn: fetchAccountMethods, staleTime: ACCOUNT_METHODS_FRESH_MS, retry: false, enabled });
}

export type QueryState<T> = { status: 'pending' } | { status: 'error' } | { status: 'success'; data: T };

function stateOf<T>(query: UseQueryResult<T>): QueryState<T> {
  if (query.status === 'success') return { status: 'success', data: query.data };
  return { status: query.status };
}

/** What the start decision reads. */
export function useStartInputs(): { info: QueryState<ServerInfo | null>; session: QueryState<AuthSession | null>; continueLocal: boolean } {
  const info = useServerInfo();
  const session = useSession();
  return { info: stateOf(info), session: stateOf(session), continueLocal: readContinueLocal() };
}

export async function refreshAuthState(client: QueryClient, signedOut: boolean): Promise<AuthSession | null> {
  client.setQueryData(SERVER_INFO_KEY, await fetchServerInfo());
  const session = signedOut ? null : await fetchSession().catch(() => null);
  client.setQueryData(SESSION_KEY, session);
  return session;
}

/** The refetch a platform's "network is back" asks for: only while a server is set and none answered. */
export function refetchServerInfoIfLost(client: QueryClient): void {
  if (getServerUrl() && client.getQueryData(SERVER_INFO_KEY) === null) refetchServerInfo(client);
}

/** Asks again now, whether or not anyone observes the record or it counts as fresh. */
function refetchServerInfo(client: QueryClient): void {
  void client.fetchQuery({ ...serverInfoQueryOptions(), staleTime: 0 }).catch(() => undefined);
}

/**
 * Kept mounted for the application's life: holds the server information observed (so its poll runs on every
 * screen), refetches it when the host reports the network back, and drops the cached session on any 401.
 */
export function useServerWatch(): void {
  const client = useQueryClient();
  useServerInfo();
  useEffect(() => onSessionRejected(() => void client.invalidateQueries({ queryKey: SESSION_KEY })), [client]);
  useEffect(
    () =>
      getNativePlatform()?.onNetworkChange((online) => {
        if (online) refetchServerInfoIfLost(client);
      }),
    [client],
  );
}

export type SyncStatus = 'unauthorized' | 'tooOld' | 'error' | 'syncing' | 'synced' | 'connecting' | 'offline';

/** The part of a sync connection this module reads: its status and changes of it. */
export interface SyncStatusSource {
  status(): SyncStatus;
  onStatus(listener: (status: SyncStatus) => void): () => void;
}

/** A sync connection that answers shows the server is reachable again. */
export function watchSyncForServerInfo(client: QueryClient, source: SyncStatusSource): () => void {
  return source.onStatus((status) => {
    if ((status === 'syncing' || status === 'synced' || status === 'error') && client.getQueryData(SERVER_INFO_KEY) === null) {
      refetchServerInfo(client);
    }
  });
}

export function useSyncInfoRefresh(source: SyncStatusSource | null): void {
  const client = useQueryClient();
  useEffect(() => (source ? watchSyncForServerInfo(client, source) : undefined), [client, source]);
}

// The actions. Each is a plain function of the cache (tested without React) and a mutation hook around it.

export async function signIn(client: QueryClient, body: { email: string; password: string }): Promise<AuthSession | null> {
  await authCall(getAuthClient().signInEmail(body));
  return refreshAuthState(client, false);
}

export async function signUp(client: QueryClient, body: { name: string; email: string; password: string }): Promise<AuthSession | null> {
  const answer = await authCall(getAuthClient().signUpEmail(body));
  if (!answer?.token) await authCall(getAuthClient().signInEmail({ email: body.email, password: body.password }));
  return refreshAuthState(client, false);
}

/** The local token goes whether or not the server heard the sign-out; its failure is still reported. */
async function signOutWith(client: QueryClient, call: () => Promise<unknown>): Promise<void> {
  let failure: unknown = null;
  try {
    await authCall(call as () => Promise<{ data: unknown; error: null }>);
  } catch (error) {
    failure = error;
  }
  await forgetToken().catch(() => undefined);
  await refreshAuthState(client, true);
  if (failure) throw failure;
}

export function signOut(client: QueryClient): Promise<void> {
  return signOutWith(client, () => getAuthClient().signOut());
}

export function signOutEverywhere(client: QueryClient): Promise<void> {
  return signOutWith(client, () => getAuthClient().revokeSessions());
}

export async function forgetLocally(client: QueryClient): Promise<void> {
  await forgetToken();
  await refreshAuthState(client, true);
}

export const changePassword = (body: { currentPassword: string; newPassword: string }) =>
  authCall(getAuthClient().changePassword({ ...body, revokeOtherSessions: true }));
export const resetPassword = (body: { token: string; newPassword: string }) => authCall(getAuthClient().resetPassword(body));
export const requestPasswordReset = (email: string) =>
  authCall(getAuthClient().requestPasswordReset({ email, redirectTo: publicBaseUrl() + '/reset-password' }));
export const sendVerificationEmail = (email: string) => authCall(getAuthClient().sendVerificationEmail({ email, callbackURL: '/?verified=1' }));
export const googleSignInInBrowser = ({ callbackURL, errorCallbackURL, loginHint }: { callbackURL: string; errorCallbackURL: string; loginHint?: string }) =>
  authCall(getAuthClient().signInSocial({ provider: 'google', callbackURL, errorCallbackURL, ...(loginHint ? { loginHint } : {}) }));
export const connectGoogle = ({ callbackURL, errorCallbackURL }: { callbackURL: string; errorCallbackURL: string }) =>
  authCall(getAuthClient().linkSocial({ provider: 'google', callbackURL, errorCallbackURL }));

export async function disconnectGoogleAccount(client: QueryClient): Promise<void> {
  await disconnectGoogle();
  await client.refetchQueries({ queryKey: ACCOUNT_METHODS_KEY });
}

function useAction<A, R>(run: (client: QueryClient, args: A) => Promise<R>) {
  const client = useQueryClient();
  return useMutation({ mutationFn: (args: A) => run(client, args) });
}

export const useSignIn = () => useAction(signIn);
export const useSignUp = () => useAction(signUp);
export const useSignOut = () => useAction((client) => signOut(client));
export const useSignOutEverywhere = () => useAction((client) => signOutEverywhere(client));
export const useForgetLocally = () => useAction((client) => forgetLocally(client));
export const useDeleteAccount = () => useAction((_client, body: { password: string } | { confirmEmail: string }) => deleteAccount(body));
export const useChangePassword = () => useAction((_client, body: { currentPassword: string; newPassword: string }) => changePassword(body));
export const useResetPassword = () => useAction((_client, body: { token: string; newPassword: string }) => resetPassword(body));
export const useRequestPasswordReset = () => useAction((_client, email: string) => requestPasswordReset(email));
export const useSendVerificationEmail = () => useAction((_client, email: string) => sendVerificationEmail(email));
export const useGoogleSignInInBrowser = () => useAction((_client, args: Parameters<typeof googleSignInInBrowser>[0]) => googleSignInInBrowser(args));
export const useConnectGoogle = () => useAction((_client, args: Parameters<typeof connectGoogle>[0]) => connectGoogle(args));
export const useDisconnectGoogle = () => useAction((client) => disconnectGoogleAccount(client));

export type ServerKind = 'cloud' | 'self-hosted';

/**
 * Connects the host to the server at a typed address; nothing is stored on failure. The token belongs to the
 * server that issued it, so moving to another origin forgets it before the new address is stored.
 */
export async function connectServer(client: QueryClient, address: string): Promise<{ error: string } | { info: ServerInfo }> {
  const parsed = parseServerAddress(address);
  if ('error' in parsed) return parsed;
  const info = await fetchServerInfo(undefined, parsed.origin);
  if (!info) return { error: CONNECT_FAILED };
  if (isOlderVersion(info.version, OLDEST_SERVER)) return { error: SERVER_TOO_OLD };
  if (getServerUrl() !== parsed.origin) {
    try {
      await forgetToken();
    } catch (failure) {
      return { error: messageOf(failure) };
    }
  }
  storeServerUrl(parsed.origin);
  setContinueLocal(false);
  client.setQueryData(SERVER_INFO_KEY, info);
  client.removeQueries({ queryKey: SESSION_KEY });
  return { info };
}

export function useConnectServer({ onConnected }: { onConnected?: () => void } = {}) {
  const client = useQueryClient();
  const [busy, setBusy] = useState<ServerKind | null>(null);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const connect = useCallback(
    async (address: string, kind: ServerKind) => {
      if (running.current) return;
      running.current = true;
      setBusy(kind);
      setError(null);
      try {
        const outcome = await connectServer(client, address);
        if ('error' in outcome) setError(outcome.error);
        else onConnected?.();
      } finally {
        running.current = false;
        setBusy(null);
      }
    },
    [client, onConnected],
  );
  return { connect, busy, error };
}

/** Forgets the server: its address, the continue-local choice, the token and both cached records. */
export async function disconnectServer(client: QueryClient): Promise<void> {
  storeServerUrl(null);
  setContinueLocal(false);
  await forgetToken().catch(() => undefined);
  client.removeQueries({ queryKey: SERVER_INFO_KEY });
  client.removeQueries({ queryKey: SESSION_KEY });
}
