// The end-to-end harness's hook, compiled only with NORVANE_TEST_HOOKS (never in release builds). When
// NORVANE_TEST_SOCKET names a unix socket, the host connects to it and answers one JSON line per request:
//   {"id": 1, "op": "eval", "script": "return document.title"}   -> {"id": 1, "ok": true, "value": "Norvane"}
//   ops: eval (an async function body run in the page), state, close, minimize, unminimize, move {x, y},
//        resize {width, height}, exit {code?}, reload
// A failed request answers {"id", "ok": false, "error": text}.
// NORVANE_TEST_TRUST_CERT names a PEM certificate the webview accepts for 127.0.0.1 (the loopback test server's
// leaf); nothing else is trusted that the system would refuse.
// NORVANE_TEST_OPEN_FILES answers every file chooser the page opens with those paths (separated by ':'), or
// cancels it when it is "cancel", so a test can pick files without a dialog.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace norvane {

class ShellApp;
void start_test_hooks(ShellApp& app);
void trust_test_certificate(WebKitWebContext* context);
void answer_test_file_choosers(WebKitWebView* view);

}  // namespace norvane
