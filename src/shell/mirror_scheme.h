// The mirror's private scheme qbsql: requests go to the MirrorEndpoint managed by the app, answers come back from
// its SQL thread and are finished on the main thread, with the CORS header for our origin only.
#pragma once

namespace norvane {

class ShellApp;

// Before the shell is built; the endpoint itself is managed later, by setup.
void register_mirror_scheme(ShellApp& app);

}  // namespace norvane
