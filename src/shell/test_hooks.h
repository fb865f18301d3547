// The end-to-end harness's hook, compiled only with NORVANE_TEST_HOOKS (never in release builds). When
// NORVANE_TEST_SOCKET names a unix socket, the host connects to it and answers one JSON line per request:
//   {"id": 1, "op": "eval", "script": "return document.title"}   -> {"id": 1, "ok": true, "value": "Norvane"}
//   ops: eval (an async function body run in the page), state, close, minimize, unminimize, move {x, y},
//        resize {width, height}, exit {code?}, reload
// A failed request answers {"id", "ok": false, "error": text}.
// NORVANE_TEST_TRUST_CERT names a PEM certificate the webview accepts for 127.0.0.1 (the loopback test server's
// leaf); nothing else is trusted that the system would refuse.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace norvane {

class ShellApp;
void start_test_hooks(ShellApp& app);
void trust_test_certificate(WebKitWebContext* context);

}  // namespace norvane
