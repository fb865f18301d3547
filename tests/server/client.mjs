// A small HTTPS client for the server's own tests: trusts the test CA, never pools connections.
import { request as httpsRequest } from 'node:https';

export function call(server, method, path, { headers = {}, body, token } = {}) {
  const payload = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
  const all = { ...(payload && !Buffer.isBuffer(body) ? { 'content-type': 'application/json' } : {}), ...headers };
  if (token) all.authorization = 'Bearer ' + token;
  if (payload) all['content-length'] = String(payload.length);
  return new Promise((resolve, reject) => {
    const req = httpsRequest(server.url + path, { method, headers: all, ca: server.ca.caCert, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('error', reject);
      res.on('end', () => {
        const raw = Buffer.concat(chunks);
        let json;
        try {
          json = JSON.parse(raw.toString('utf8'));
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, raw, json });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

/** Signs a new account up and gives its token. */
export async function signUp(server, email, extra = {}) {
  const res = await call(server, 'POST', '/api/v1/auth/sign-up/email', { body: { name: email.split('@')[0], email, password: 'long-enough-pw', ...extra } });
  return { ...res, token: res.headers['set-auth-token'] };
}
