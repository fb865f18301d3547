#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "core/helper_processes.h"

namespace norvane {
namespace {

// A child in its own process group running argv; killed with its group at the end of the test.
class Child {
 public:
  explicit Child(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Child() {
    if (reaped_) return;
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int pid() const { return pid_; }
  // Ends it and waits until it has ended, leaving it unreaped.
  void end_unreaped() {
    kill(-pid_, SIGKILL);
    siginfo_t info{};
    waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
  }
  void reap() {
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

bool listed(const std::vector<int>& pids, int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// exec replaces the forked copy's command line a moment after fork; the test waits for it, not for a set time.
std::vector<int> once_started(std::string_view program, int pid) {
  for (int i = 0; i < 2000; ++i) {
    auto found = live_children_running(program);
    if (listed(found, pid)) return found;
    usleep(5000);
  }
  return {};
}

TEST(HelperProcesses, FindsARunningChildByItsProgramsFileName) {
  Child child({"/bin/sleep", "30"});
  EXPECT_TRUE(listed(once_started("sleep", child.pid()), child.pid()));
  EXPECT_FALSE(listed(live_children_running("slee"), child.pid()));
  EXPECT_FALSE(listed(live_children_running("WebKitNetworkProcess"), child.pid()));
}

TEST(HelperProcesses, FindsAChildThatNamesTheProgramLaterInItsCommandLineAsASandboxLauncherDoes) {
  Child launcher({"/bin/sh", "-c", "sleep 30 & wait", "/opt/helpers/FakeHelperProcess"});
  EXPECT_TRUE(listed(once_started("FakeHelperProcess", launcher.pid()), launcher.pid()));
}

TEST(HelperProcesses, NoLongerCountsAChildThatHasEndedEvenBeforeItIsReaped) {
  Child child({"/bin/sleep", "30"});
  ASSERT_TRUE(listed(once_started("sleep", child.pid()), child.pid()));
  child.end_unreaped();
  EXPECT_FALSE(listed(live_children_running("sleep"), child.pid()));
  child.reap();
  EXPECT_FALSE(listed(live_children_running("sleep"), child.pid()));
}

// The check runs inside the main loop, where an exception ends the program: a file that cannot be read, as a process
// file reads once its process has gone, must read as nothing.
TEST(HelperProcesses, ReadsAProcessFileWholeAndAFileThatCannotBeReadAsNothing) {
  const std::string self = read_proc_text("/proc/self/stat");
  EXPECT_EQ(self.substr(0, self.find(' ')), std::to_string(getpid()));
  EXPECT_EQ(read_proc_text("/proc/self/does-not-exist"), "");
  // Opening a folder works and reading it fails, like a process file whose process has just ended.
  EXPECT_NO_THROW(EXPECT_EQ(read_proc_text("/proc/self"), ""));
  EXPECT_NO_THROW(EXPECT_EQ(read_proc_text("/tmp"), ""));
}

TEST(HelperProcesses, ReadsAFileLargerThanOneRead) {
  const std::string text = read_proc_text("/proc/self/maps");
  EXPECT_GT(text.size(), 0u);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace norvane
