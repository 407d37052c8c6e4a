// Every writing operation, undo and redo, through the history, with each system call failing
// in turn, and again with the process killed at each: afterwards the file is one of its known
// versions, and the history, undo and redo act on what it really holds: no version of a write
// that never happened is offered for undo, and the write that did happen can be undone.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "history/history.h"
#include "history/historyfileservice.h"
#include "history/sha256.h"
#include "platform/posixcalls.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/fixtures.h"
#include "support/writingoperations.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// The calls made so far, and the one that fails (with EIO) or ends the process.
int g_calls = 0;
int g_target = 0;
bool g_kill = false;

bool Trip() {
  if (++g_calls != g_target) return false;
  if (g_kill) _exit(86);
  errno = EIO;
  return true;
}

posix::Calls Counting() {
  posix::Calls c = posix::System();
  c.open = [](const char* p, int f, mode_t m) {
    return Trip() ? -1 : posix::System().open(p, f, m);
  };
  c.openat = [](int d, const char* p, int f, mode_t m) {
    return Trip() ? -1 : posix::System().openat(d, p, f, m);
  };
  c.lstat = [](const char* p, struct stat* s) { return Trip() ? -1 : posix::System().lstat(p, s); };
  c.read = [](int fd, void* b, std::size_t n) -> ssize_t {
    return Trip() ? -1 : posix::System().read(fd, b, n);
  };
  c.write = [](int fd, const void* b, std::size_t n) -> ssize_t {
    return Trip() ? -1 : posix::System().write(fd, b, n);
  };
  c.fsync = [](int fd) { return Trip() ? -1 : posix::System().fsync(fd); };
  c.close = [](int fd) {
    const bool fail = Trip();
    const int done =
        posix::System().close(fd);  // the descriptor goes either way, as the system's does
    return fail ? -1 : done;
  };
  c.renameat = [](int a, const char* f, int b, const char* t) {
    return Trip() ? -1 : posix::System().renameat(a, f, b, t);
  };
  c.linkat = [](int a, const char* f, int b, const char* t, int flags) {
    return Trip() ? -1 : posix::System().linkat(a, f, b, t, flags);
  };
  c.flock = [](int fd, int op) { return Trip() ? -1 : posix::System().flock(fd, op); };
  c.fsetxattr = [](int fd, const char* n, const void* v, std::size_t s, int f) {
    return Trip() ? -1 : posix::System().fsetxattr(fd, n, v, s, f);
  };
  return c;
}

class HistoryCrash : public ::testing::Test {
 protected:
  void TearDown() override { posix::InUse() = posix::System(); }
  test::TempDir dir;
  SystemFileService system;
  History history{system, {.folder = dir.Path("state/history")}};
  HistoryFileService files{system, history};
  test::WritingFiles written{dir};
  ItemTable table_;  // the table an operation runs on, opened before its calls are counted
};

// What the history must offer for a file that holds `now`: the write to undo, by its words,
// and the one to redo; none where there is none.
struct Offer {
  std::optional<std::string> undo, redo;
};

std::string Describe(const std::optional<Version>& v) { return v ? v->operation : "(none)"; }

// Runs `run` with the call numbered `call` failing, or killing the process; gives false once
// the run made fewer calls than that (it never reached it).
template <typename Run>
bool RunFailing(Run run, int call, bool kill) {
  g_calls = 0;
  g_target = call;
  g_kill = kill;
  if (kill) {
    const pid_t child = fork();
    if (child == 0) {
      posix::InUse() = Counting();
      (void)run();
      _exit(g_calls < call ? 87 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 86;
  }
  posix::InUse() = Counting();
  (void)run();
  posix::InUse() = posix::System();
  return g_calls >= call;
}

TEST_F(HistoryCrash, AfterAFailureOrAKillAtAnyCallTheHistoryAgreesWithTheFile) {
  struct Case {
    std::string name;
    std::function<void()> prepare;  // what the history and the table hold before
    std::function<void()> run;      // the operation, through the history
    std::string path;               // the file it replaces; found by a run where empty
    bool creates = false;           // it makes the file anew: nothing to take back
  };
  const std::string hero = dir.Path("Hero.d2s");
  std::vector<Case> cases;
  for (const test::WritingOperation& op : written.Operations()) {
    const std::string name = op.name;
    cases.push_back({name, [this] { table_ = written.Table(system); },
                     [this, op] {
                       auto named = files.Named(op.name);
                       (void)op.run(named, table_);
                     },
                     ""});
  }
  // Undo and redo of a save.
  const auto saved = [this] {
    ItemTable table = written.Table(system);
    auto named = files.Named("save");
    ASSERT_TRUE(SaveCharacter(named, table).has_value());
  };
  cases.push_back({"undo", saved, [&] { (void)history.Undo(hero); }, hero});
  cases.push_back({"redo",
                   [&] {
                     saved();
                     ASSERT_TRUE(history.Undo(hero).has_value());
                   },
                   [&] { (void)history.Redo(hero); }, hero});

  int runs = 0, operations = 0;
  for (Case& c : cases) {
    // The two states the file may be in: before the operation and after it, and what the
    // history offers in each.
    fs::remove_all(dir.Path("state"));
    written.Lay();
    c.prepare();
    if (c.path.empty()) {
      const test::Snapshot was = written.Take();
      c.run();
      const test::Snapshot is = written.Take();
      for (const auto& [path, bytes] : was) {
        if (bytes && *bytes != *is.at(path)) c.path = path;
        if (!bytes && is.at(path)) {
          c.path = path;
          c.creates = true;
        }
      }
      if (c.path.empty()) continue;  // it writes only in memory
      fs::remove_all(dir.Path("state"));
      written.Lay();
      c.prepare();
    }
    if (c.creates) {
      // A new file is whole or not there, whatever call fails or kills.
      c.run();
      const Bytes made = test::ReadFile(c.path);
      ++operations;
      for (const bool kill : {false, true}) {
        for (int call = 1;; ++call) {
          ASSERT_LT(call, 400) << c.name;
          written.Lay();
          c.prepare();
          if (!RunFailing(c.run, call, kill)) break;
          ++runs;
          if (fs::exists(c.path)) {
            EXPECT_EQ(test::ReadFile(c.path), made)
                << c.name << (kill ? ", killed at call " : ", failing call ") << call;
          }
        }
      }
      continue;
    }
    const Bytes before = test::ReadFile(c.path);
    const Offer atBefore{Describe(history.NextUndo(c.path).value()),
                         Describe(history.NextRedo(c.path).value())};
    c.run();
    const Bytes after = test::ReadFile(c.path);
    ASSERT_NE(before, after) << c.name;
    const Offer atAfter{Describe(history.NextUndo(c.path).value()),
                        Describe(history.NextRedo(c.path).value())};
    ++operations;

    for (const bool kill : {false, true}) {
      for (int call = 1;; ++call) {
        ASSERT_LT(call, 400) << c.name;
        fs::remove_all(dir.Path("state"));
        written.Lay();
        c.prepare();
        if (!RunFailing(c.run, call, kill)) break;
        ++runs;
        const std::string at =
            c.name + (kill ? ", killed at call " : ", failing call ") + std::to_string(call);
        const Bytes now = test::ReadFile(c.path);
        ASSERT_TRUE(now == before || now == after) << at;
        const Offer& expected = now == after ? atAfter : atBefore;
        const auto next = history.NextWrites(c.path);
        ASSERT_TRUE(next.has_value()) << at << ": " << next.error().message;
        EXPECT_EQ(Describe(next->undo), expected.undo) << at;
        EXPECT_EQ(Describe(next->redo), expected.redo) << at;
        // What is offered is done, and gives the bytes back.
        if (next->undo) {
          const auto undone = history.Undo(c.path);
          ASSERT_TRUE(undone.has_value()) << at << ": " << undone.error().message;
          EXPECT_EQ(Sha256Hex(test::ReadFile(c.path)), undone->beforeHash) << at;
        } else if (next->redo) {
          const auto redone = history.Redo(c.path);
          ASSERT_TRUE(redone.has_value()) << at << ": " << redone.error().message;
          EXPECT_EQ(Sha256Hex(test::ReadFile(c.path)), redone->afterHash) << at;
        }
        // The next write keeps its version, numbered after every one there is.
        const auto later = files.Named("a later write").ReplaceAtomically(c.path, Bytes{1, 2, 3});
        ASSERT_TRUE(later.has_value()) << at << ": " << later.error().message;
        EXPECT_EQ(Describe(history.NextUndo(c.path).value()), "a later write") << at;
      }
    }
  }
  EXPECT_GE(operations, 10);
  std::cout << "history crash table: " << runs << " runs of " << operations
            << " operations, each call failed and killed in turn\n";
}

}  // namespace
}  // namespace satchelry
