// The `error` a browser Google sign-in brings back in the address: read once into its sentence, then taken out of
// the address without a new history entry, so a reload or Back does not show it again.
import { useEffect, useState } from 'react';
import { useRouter, useRouterState } from '@tanstack/react-router';
import { oauthErrorText } from '../oauth-error-text';

export function useOAuthErrorParam(): string | null {
  const router = useRouter();
  const search = useRouterState({ select: (state) => state.location.searchStr });
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    const params = new URLSearchParams(search);
    const error = params.get('error')?.trim();
    if (!error) return;
    setText(oauthErrorText(error));
    params.delete('error');
    const rest = params.toString();
    router.history.replace(pathname + (rest ? '?' + rest : ''));
  }, [search, pathname, router]);
  return text;
}
