// Every operation that writes, with each of its file-service calls failing in turn: after a
// failure every file is as it was (or, when only the read-back after a replace failed, exactly
// what the operation meant to write), the table is unchanged and a message says what failed;
// the run with no failure gives exactly what a run on the real files gives.

#include <gtest/gtest.h>

#include <iostream>

#include "platform/systemfileservice.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/writingoperations.h"

namespace satchelry {
namespace {

class FaultInjection : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemFileService files;
  test::WritingFiles written{dir};
};

TEST_F(FaultInjection, EveryCallOfEveryWritingOperationFailedInTurn) {
  const auto operations = written.Operations();
  int pairs = 0;
  for (const test::WritingOperation& op : operations) {
    // What the operation gives on the real files, and every file before it.
    written.Lay();
    ItemTable expectedTable = written.Table(files);
    const test::Snapshot before = written.Take();
    const ItemTable table = expectedTable;
    ASSERT_TRUE(op.run(files, expectedTable).has_value()) << op.name;
    const test::Snapshot expected = written.Take();

    for (int call = 1;; ++call) {
      ASSERT_LT(call, 40) << op.name << " never succeeded";
      written.Lay();
      ItemTable probe = written.Table(files);
      ASSERT_EQ(probe, table);
      FaultyFileService faulty(files);
      faulty.FailAt(call);
      auto r = op.run(faulty, probe);
      if (r.has_value()) {
        EXPECT_EQ(written.Take(), expected) << op.name;
        EXPECT_EQ(probe, expectedTable) << op.name;
        break;
      }
      ++pairs;
      EXPECT_FALSE(r.error().message.empty()) << op.name << " call " << call;
      EXPECT_NE(r.error().message.find("injected failure (call " + std::to_string(call) + ")"),
                std::string::npos)
          << op.name << ": " << r.error().message;
      EXPECT_EQ(probe, table) << op.name << " call " << call;
      const auto& log = faulty.Log();
      const bool readBack = call >= 2 && log[call - 1].rfind("ReadAll ", 0) == 0 &&
                            log[call - 2] == "ReplaceFile " + log[call - 1].substr(8);
      EXPECT_EQ(written.Take(), readBack ? expected : before) << op.name << " call " << call;
    }
  }
  std::cout << "fault injection: " << pairs << " (operation, failing call) pairs tried over "
            << operations.size() << " operations\n";
  EXPECT_GE(pairs, static_cast<int>(operations.size()));
}

}  // namespace
}  // namespace satchelry
