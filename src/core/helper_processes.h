// Which of this process's children still run a given program. The shell uses it to let WebKit's helper processes
// finish before the program ends, since they die with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// Children of this process, not yet ended, with a word of their command line naming `program` (its file name, with
// or without a folder), so a helper started inside a sandbox launcher counts as well. A child that has ended but
// was not yet reaped does not count.
std::vector<int> live_children_running(std::string_view program);

// The whole text of a small file under /proc; empty when it cannot be opened or a read fails (as it does once the
// process has ended), never an exception.
std::string read_proc_text(const std::filesystem::path& path);

}  // namespace norvane
