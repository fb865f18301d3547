// One in-process test server per test file with one signed-up person whom the host platform's token store signs in
// for every request: each test starts with no tokens, no activity, no faults and the server's address stored.
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { startTestServer, type TestServer } from '../../../../../tests/server/index.mjs';
import { SERVER_URL_KEY } from '../../../model/names/storage-keys';
import { fakePlatform, fakeTokenStore } from '../../../session/testing/fakes';
import { current } from '../../../session/testing/platform-mock';
import { signUpOnTestServer } from '../../../testing/test-server-people';

export interface SignedInServer {
  readonly server: TestServer;
  readonly me: { token: string; id: string };
}

export function signedInTestServer(): SignedInServer {
  let server: TestServer;
  let me: { token: string; id: string };
  beforeAll(async () => {
    server = await startTestServer({ tls: false, origins: [location.origin] });
    me = await signUpOnTestServer(server, 'ann@example.test', 'Ann');
  });
  afterAll(() => server.close());
  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem(SERVER_URL_KEY, server.url);
    current.platform = fakePlatform(fakeTokenStore(me.token));
    server.faults.clear();
    server.state.apiTokens.length = 0;
    server.state.activity.length = 0;
  });
  return {
    get server() {
      return server;
    },
    get me() {
      return me;
    },
  };
}
