// Google sign-in in a plain browser, played by the test server: the consent page a social sign-in answer points
// at, which decides as `state.consent` says, and the host listener's success page at "/callback" (from the golden
// vector) so browser tests can check what that page does to the address.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// A path, not a URL object: callers under a DOM environment have a global URL that node:fs does not take.
const VECTORS = join(dirname(fileURLToPath(import.meta.url)), '../vectors/oauth-result-page.json');
const PAGE = JSON.parse(readFileSync(VECTORS, 'utf8')).successPage;

export function addGoogleConsentRoutes(add, context) {
  const { state } = context;

  add('GET', '/fake-google/sign-in', (ctx) => {
    const back = new URL(ctx.query.get('callbackURL') || '/', context.url);
    const failed = new URL(ctx.query.get('errorCallbackURL') || ctx.query.get('callbackURL') || '/', context.url);
    const { outcome, email, name } = state.consent;
    const refuse = (code) => {
      failed.searchParams.set('error', code);
      ctx.reply(302, Buffer.alloc(0), { location: failed.toString() });
    };
    if (outcome !== 'allow') return refuse(outcome);
    let user = state.users.find((u) => u.email === email);
    if (user && !user.google) return refuse('account_not_linked');
    if (!user) {
      const refusal = context.joinRefusal();
      if (refusal) return refuse(refusal);
      user = context.createUser({ name, email, password: null, google: { email } });
    }
    const { headers } = context.startSession(ctx, user);
    ctx.reply(302, Buffer.alloc(0), { ...headers, location: back.toString() });
  });

  add('GET', '/callback', (ctx) => ctx.reply(200, Buffer.from(PAGE), { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }));
}
