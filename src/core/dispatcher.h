// The command handler: matches a call's name against the table exactly, decodes the arguments, runs the body inline
// on the event-loop thread or as a task on the pool, and answers once. Shell commands ("plugin:…") pass the
// capability set first; a name that matches nothing is answered "Command {name} not found".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/capabilities.h"
#include "core/invocation.h"

namespace norvane {

// inline_on_main: answered before the handler returns; task: on the task pool; blocking: a task that waits (a dialog,
// a file read), on the blocking pool; serial: a task that waits and keeps its call order (the keyring: an unlock
// prompt may wait for a person), on the serial pool's one thread.
enum class Runs { inline_on_main, task, blocking, serial };

struct CommandContext {
  AppHandle& app;
  const Invocation& call;
  Args args;
};

using CommandBody = std::function<Answer(CommandContext&)>;

struct Command {
  std::string name;
  Runs runs;
  CommandBody body;
};

using CommandTable = std::vector<Command>;

// The host's own commands (command_table.cpp), and the six shell commands the capability set can grant.
const CommandTable& host_commands();
const CommandTable& shell_commands();

// Answers through call.respond, now (inline, refusals) or later from a pool thread (tasks).
void handle_invocation(AppHandle& app, const CapabilitySet& capabilities, const CommandTable& table,
                       Invocation call);

std::string not_found_text(std::string_view name);

}  // namespace norvane
