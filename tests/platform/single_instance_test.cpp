/*
 * Checks the per-name lock that lets one instance run at a time. A lock is taken as <name>.lock in
 * a folder, is refused while another holder keeps that name, and is free again once the holder is
 * destroyed or its process dies. State() reports taken, held by another, or unavailable, and
 * Error() gives the reason.
 */
#include "platform/single_instance.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::TSingleInstanceLock;
using TState = TSingleInstanceLock::TState;

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
  testsupport::TTempDir dir;
  {
    // Holders in one process count as distinct: the second object is refused while the first
    // lives, and another name in the same folder is independent.
    TSingleInstanceLock first("kvc", dir.Path().string());
    ASSERT_EQ(first.State(), TState::stTaken) << first.Error();
    TSingleInstanceLock second("kvc", dir.Path().string());
    EXPECT_EQ(second.State(), TState::stHeldByOther);
    TSingleInstanceLock otherName("other", dir.Path().string());
    EXPECT_EQ(otherName.State(), TState::stTaken);
  }
  TSingleInstanceLock again("kvc", dir.Path().string());
  EXPECT_EQ(again.State(), TState::stTaken);
}

TEST(SingleInstanceLock, IsNotStaleAfterTheHolderIsKilled) {
  testsupport::TTempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A child process holds the lock so it can be killed with no release code running; one byte on
  // the pipe, 'y' or 'n', tells the parent whether it got the lock.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSingleInstanceLock held("kvc", dir.Path().string());
    const char state = held.State() == TState::stTaken ? 'y' : 'n';
    (void)!write(ready[1], &state, 1);
    pause(); // until killed: the lock is never released by the program
    _exit(0);
  }
  // With the parent's write end closed, read returns instead of blocking if the child dies before
  // writing.
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');
  EXPECT_EQ(TSingleInstanceLock("kvc", dir.Path().string()).State(), TState::stHeldByOther);

  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A lock whose holder was killed can be taken again at once.
  EXPECT_EQ(TSingleInstanceLock("kvc", dir.Path().string()).State(), TState::stTaken);
}

TEST(SingleInstanceLock, AFolderThatCannotHoldTheFileLeavesTheProgramUnguarded) {
  testsupport::TTempDir dir;
  // The folder does not exist, so the file cannot be opened; the lock reports that and does not
  // stop the program.
  TSingleInstanceLock lock("kvc", dir.File("missing"));
  EXPECT_EQ(lock.State(), TState::stUnavailable);
  EXPECT_EQ(lock.Error(), "Could not open the lock file '" + dir.File("missing") +
                              "/kvc.lock': No such file or directory");
}

TEST(SingleInstanceLock, RuntimeFolderIsTheUsersOwn) {
  std::string error;
  // Gives the folder used when none is passed, or an empty string with the reason in error.
  const std::string folder = TSingleInstanceLock::RuntimeFolder(error);
  ASSERT_FALSE(folder.empty()) << error;
  // Named after this process: other test runs of the same user share the folder.
  const std::string name = "kvc-runtime-folder-test-" + std::to_string(getpid());
  TSingleInstanceLock lock(name);
  EXPECT_EQ(lock.State(), TState::stTaken) << lock.Error();
  EXPECT_EQ(lock.FileName(), folder + "/" + name + ".lock");
  // Deleting the file keeps the shared folder from collecting one per run.
  std::remove(lock.FileName().c_str());
}

} // namespace
