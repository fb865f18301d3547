// The two addresses of the invite screen. "/invite/$token" keeps the token for this tab and moves on to "/invite",
// so the token stays out of the history and of the address a sign-in hands to the server.
import { useLayoutEffect, useState } from 'react';
import { useParams, useRouter } from '@tanstack/react-router';
import { keepInviteToken } from './invite-token';
import { InviteScreen } from './invite-screen';

export function InviteTokenRoute() {
  const { token } = useParams({ strict: false }) as { token: string };
  const router = useRouter();
  const [kept] = useState(() => token);
  useLayoutEffect(() => {
    keepInviteToken(kept);
    router.history.replace('/invite');
  }, [kept, router]);
  return <InviteScreen token={kept} />;
}

export function InviteReturnRoute() {
  return <InviteScreen />;
}
