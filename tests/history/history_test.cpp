// Every write can be taken back: the version a write replaces is kept first, an undo writes it
// back only over what the write left, a redo writes the write again, and a restore brings any
// kept version back as a new one.

#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>

#include "history/historyfileservice.h"
#include "history/sha256.h"
#include "items/deletion.h"
#include "items/extraction.h"
#include "items/itemfile.h"
#include "model/opencharacter.h"
#include "platform/posixcalls.h"
#include "platform/systemfileservice.h"
#include "rebuild/rebuild.h"
#include "support/faultyfileservice.h"
#include "support/fixtures.h"
#include "support/writingoperations.h"

namespace satchelry {
namespace {

namespace fs = std::filesystem;

// A version's name of a kind: "000001.before", "000001.facts.<sizes and hashes>",
// "000001.words.<time and words>".
std::string EntryOf(const std::string& folder, const std::string& number,
                    const std::string& kind = "before") {
  if (kind == "before") return folder + "/" + number + ".before";
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(number + "." + kind + "."))
      return entry.path().string();
  }
  return folder + "/" + number + "." + kind + " (none)";
}

TEST(Sha256, GivesTheStandardsDigests) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},  // one block
      {std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},  // two
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()}),
              c.digest)
        << c.text.size() << " bytes";
  }
}

TEST(History, TheDefaultFolderFollowsTheXdgStateHome) {
  EXPECT_EQ(DefaultHistoryFolder("/var/state", "/home/p"), "/var/state/satchelry/history");
  EXPECT_EQ(DefaultHistoryFolder(nullptr, "/home/p"), "/home/p/.local/state/satchelry/history");
  EXPECT_EQ(DefaultHistoryFolder("", "/home/p"), "/home/p/.local/state/satchelry/history");
  EXPECT_EQ(DefaultHistoryFolder("relative", "/home/p"), "/home/p/.local/state/satchelry/history");
}

class HistoryTest : public ::testing::Test {
 protected:
  void TearDown() override { posix::InUse() = posix::System(); }
  test::TempDir dir;
  SystemFileService system;
  History history{system, {.folder = dir.Path("state/history")}};
  HistoryFileService files{system, history};

  std::string Changed(const std::string& path) {
    Bytes bytes = test::ReadFile(path);
    bytes.push_back(0x55);
    test::WriteFile(path, bytes);
    return path;
  }
};

TEST_F(HistoryTest, EveryWritingOperationIsUndoneAndRedoneByteForByte) {
  test::WritingFiles written(dir);
  auto operations = written.Operations();
  const std::string out = dir.Path("out.d2i");
  operations.push_back({"extract over an existing file", [&](FileService& f, ItemTable& t) {
                          test::WriteFile(out, Bytes{1, 2, 3});
                          return ExtractItem(f, t, 0, out, "Axe", Replace::kYes);
                        }});
  for (const test::WritingOperation& op : operations) {
    fs::remove_all(dir.Path("state"));
    written.Lay();
    ItemTable table = written.Table(files);
    // The extraction over a file makes its file first: what it replaces is that file.
    const bool overFile = std::string_view(op.name) == "extract over an existing file";
    if (overFile) test::WriteFile(out, Bytes{1, 2, 3});
    const test::Snapshot before = written.Take();
    auto named = files.Named(op.name);
    ASSERT_TRUE(op.run(named, table).has_value()) << op.name;
    const test::Snapshot after = written.Take();
    int replaced = 0;
    for (const auto& [path, was] : before) {
      const auto versions = history.Versions(path).value();
      if (!was || *was == *after.at(path)) {  // made anew, or untouched: nothing to take back
        EXPECT_TRUE(versions.empty()) << op.name << ": " << path;
        continue;
      }
      ++replaced;
      ASSERT_EQ(versions.size(), 1u) << op.name << ": " << path;
      EXPECT_EQ(versions[0].operation, op.name);
      EXPECT_EQ(versions[0].beforeHash, Sha256Hex(*was));
      EXPECT_EQ(versions[0].afterHash, Sha256Hex(*after.at(path)));

      ASSERT_TRUE(history.Undo(path).has_value()) << op.name << ": " << path;
      EXPECT_EQ(test::ReadFile(path), *was) << op.name << ": " << path;
      EXPECT_EQ(history.NextUndo(path).value(), std::nullopt);
      ASSERT_TRUE(history.Redo(path).has_value()) << op.name << ": " << path;
      EXPECT_EQ(test::ReadFile(path), *after.at(path)) << op.name << ": " << path;
      EXPECT_EQ(history.NextRedo(path).value(), std::nullopt);

      // Changed since: the game saved it. Nothing is undone.
      const Bytes theirs = test::ReadFile(Changed(path));
      const auto refused = history.Undo(path);
      ASSERT_FALSE(refused.has_value()) << op.name;
      EXPECT_EQ(refused.error().code, ErrorCode::kChangedOnDisk);
      EXPECT_EQ(refused.error().message,
                "\"" + path +
                    "\" changed since this editor wrote it (the game may have "
                    "saved it); nothing was undone.");
      EXPECT_EQ(test::ReadFile(path), theirs);
    }
    // Every operation but the ones that only make new files replaces at least one.
    const std::string_view name = op.name;
    EXPECT_EQ(replaced > 0, name != "extract" && name != "backup copy") << op.name;
  }
}

TEST_F(HistoryTest, AHistoryThatCannotBeWrittenRefusesTheWriteUnlessItIsOff) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes original = test::MakeCharacter(40, 1, {test::MakeRecord({})});
  test::WriteFile(path, original);
  test::WriteFile(dir.Path("blocked"), Bytes{0});  // a file where the history's folder would be
  History blocked(system, {.folder = dir.Path("blocked/history")});
  HistoryFileService through(system, blocked);
  const auto refused = through.ReplaceAtomically(path, Bytes{1, 2, 3});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().message.rfind("\"" + path +
                                        "\" was not written: the version it would replace could "
                                        "not be kept in its history. Cannot open the folder \"" +
                                        dir.Path("blocked") + "\": Not a directory.",
                                    0),
      0u)
      << refused.error().message;
  EXPECT_NE(refused.error().message.find(
                "Turn the history off (Options > Configuration, or --no-history) to "
                "write without it."),
            std::string::npos);
  EXPECT_EQ(test::ReadFile(path), original);
  blocked.SetEnabled(false);
  ASSERT_TRUE(through.ReplaceAtomically(path, Bytes{1, 2, 3}).has_value());
  EXPECT_EQ(test::ReadFile(path), (Bytes{1, 2, 3}));
}

TEST_F(HistoryTest, TheOldestVersionsGoPastTheNumberKept) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{0});
  using namespace std::chrono;
  history.SetClock(
      [] { return sys_days{year{2026} / 12 / 17} + hours{18} + minutes{4} + seconds{5}; });
  for (int i = 1; i <= 101; ++i) {
    ASSERT_TRUE(files.Named("write " + std::to_string(i))
                    .ReplaceAtomically(path, Bytes(static_cast<std::size_t>(i) + 1, 7))
                    .has_value());
  }
  const auto versions = history.Versions(path).value();
  ASSERT_EQ(versions.size(), 100u);
  EXPECT_EQ(versions.front().number, 101u);
  EXPECT_EQ(versions.front().operation, "write 101");
  EXPECT_EQ(versions.back().number, 2u);
  EXPECT_EQ(versions.back().beforeSize, 2u);
  EXPECT_EQ(versions.front().time, "2026-12-17 18:04:05 UTC");
  EXPECT_EQ(versions.front().path, fs::canonical(path).string());
}

// Undo goes back one write at a time, redo forward again; a new write ends what could be
// redone; a restore brings back any kept version as a write of its own.
TEST_F(HistoryTest, UndoRedoAndRestoreFollowTheWritesInOrder) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes a{'a'}, b{'b'}, c{'c'}, d{'d'};
  test::WriteFile(path, a);
  ASSERT_TRUE(files.Named("to b").ReplaceAtomically(path, b).has_value());
  ASSERT_TRUE(files.Named("to c").ReplaceAtomically(path, c).has_value());
  EXPECT_EQ(history.NextUndo(path).value()->operation, "to c");

  EXPECT_EQ(history.Undo(path).value().operation, "to c");
  EXPECT_EQ(history.Undo(path).value().operation, "to b");
  EXPECT_EQ(test::ReadFile(path), a);
  EXPECT_EQ(history.Undo(path).error().message, "There is nothing to undo in \"" + path + "\".");
  EXPECT_EQ(history.Redo(path).value().operation, "to b");
  EXPECT_EQ(test::ReadFile(path), b);
  EXPECT_EQ(history.NextRedo(path).value()->operation, "to c");

  // A new write after an undo: "to c" is no longer redone.
  ASSERT_TRUE(files.Named("to d").ReplaceAtomically(path, d).has_value());
  EXPECT_EQ(history.NextRedo(path).value(), std::nullopt);
  EXPECT_EQ(history.Redo(path).error().message, "There is nothing to redo in \"" + path + "\".");
  EXPECT_EQ(history.Undo(path).value().operation, "to d");
  EXPECT_EQ(test::ReadFile(path), b);
  EXPECT_EQ(history.NextRedo(path).value()->operation, "to d");
  ASSERT_TRUE(history.Redo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), d);

  // Versions 1 "to b", 2 "to c" (undone), 3 "to d": restore what "to c" replaced.
  const auto restored = history.Restore(path, 2);
  ASSERT_TRUE(restored.has_value()) << restored.error().message;
  EXPECT_EQ(restored->operation, "Restore version 2, from before \"to c\"");
  EXPECT_EQ(test::ReadFile(path), b);
  EXPECT_EQ(history.Undo(path).value().number, 4u);
  EXPECT_EQ(test::ReadFile(path), d);
  EXPECT_EQ(history.Restore(path, 9).error().message,
            "The history of \"" + path + "\" holds no version 9.");

  Changed(path);
  EXPECT_EQ(history.Restore(path, 1).error().message,
            "\"" + path +
                "\" changed since this editor wrote it (the game may have saved it); nothing was "
                "restored.");
  EXPECT_EQ(history.Redo(path).error().code, ErrorCode::kChangedOnDisk);

  std::vector<std::string> listed;
  const auto versions = history.Versions(path).value();
  for (const Version& v : versions) {
    listed.push_back(std::to_string(v.number) + " " + v.operation + (v.undone ? " (undone)" : ""));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"4 Restore version 2, from before \"to c\" (undone)",
                                              "3 to d", "2 to c (undone)", "1 to b"}));
}

// Two spellings of one file share one history; a link is the file it leads to.
TEST_F(HistoryTest, AFileHasOneHistoryHoweverItIsNamed) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{1});
  fs::create_symlink(path, dir.Path("link.d2s"));
  ASSERT_TRUE(files.ReplaceAtomically(dir.Path("link.d2s"), Bytes{2}).has_value());
  ASSERT_TRUE(files.ReplaceAtomically(dir.Path("./Hero.d2s"), Bytes{3}).has_value());
  EXPECT_EQ(history.Versions(path).value().size(), 2u);
  ASSERT_TRUE(history.Undo(dir.Path("link.d2s")).has_value());
  ASSERT_TRUE(history.Undo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), Bytes{1});
}

// A version is numbered after the highest there is, not by how many there are: once the oldest
// are gone, a count would name one that exists.
TEST_F(HistoryTest, ANewVersionIsNumberedAfterTheHighest) {
  history.SetKeep(2);
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{0});
  for (std::uint8_t i = 1; i <= 4; ++i) {
    const auto written = files.ReplaceAtomically(path, Bytes{i});
    ASSERT_TRUE(written.has_value()) << "write " << int{i} << ": " << written.error().message;
  }
  std::vector<std::uint64_t> numbers;
  const auto versions = history.Versions(path).value();
  for (const Version& v : versions) numbers.push_back(v.number);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{4, 3}));
}

// Numbers past 32 bits go on; at the very top a write is refused rather than wrapped.
TEST_F(HistoryTest, VersionNumbersNeverWrap) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{0});
  ASSERT_TRUE(files.ReplaceAtomically(path, Bytes{1}).has_value());
  const std::string folder = fs::path(history.Settings().folder) / fs::path(test::HistoryKey(path));
  const auto renumber = [&](std::uint64_t from, std::uint64_t to) {
    const std::string number =
        (from < 1000000 ? std::string(6 - std::to_string(from).size(), '0') : "") +
        std::to_string(from);
    const std::string was = folder + "/" + number;
    const std::string now = folder + "/" + std::to_string(to);
    for (const char* kind : {"before", "facts", "words"}) {
      const std::string entry = EntryOf(folder, number, kind);
      fs::rename(entry, now + entry.substr(was.size()));
    }
  };
  // Each write below comes from a process of its own, which finds the versions as they are.
  renumber(1, 4294967296ull);
  {
    History fresh(system, history.Settings());
    HistoryFileService through(system, fresh);
    ASSERT_TRUE(through.ReplaceAtomically(path, Bytes{2}).has_value());
  }
  const auto versions = history.Versions(path).value();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].number, 4294967297ull);
  EXPECT_EQ(VersionState(versions[1]), "done");
  EXPECT_EQ(history.Undo(path).value().number, 4294967297ull);
  ASSERT_TRUE(history.Redo(path).has_value());

  renumber(4294967297ull, 18446744073709551615ull);
  History fresh(system, history.Settings());
  HistoryFileService through(system, fresh);
  const auto refused = through.ReplaceAtomically(path, Bytes{3});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(
      refused.error().message,
      "\"" + path +
          "\" was not written: the version it would replace could not be kept in its history. Its "
          "versions have reached the highest number there is. Turn the history off (Options > "
          "Configuration, or "
          "--no-history) to write without it.");
  EXPECT_EQ(test::ReadFile(path), Bytes{2});
}

// A version whose bytes or header were cut or altered is named as damaged, never blamed on the
// game, and never written back; the versions around it still serve.
TEST_F(HistoryTest, ADamagedVersionIsNamedAndNeverWrittenBack) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes a(873, 'a'), b(400, 'b'), c(500, 'c');
  const struct {
    const char* what;
    std::function<void(const std::string& words, const std::string& bytes)> damage;
    std::string listed;  // what the listing sees; the hash of the bytes is checked on use
    std::string said;
  } cases[] = {
      {"bytes cut",
       [](const std::string&, const std::string& bytes) { fs::resize_file(bytes, 100); },
       "damaged (it ends at byte 100 of 873)", "it ends at byte 100 of 873"},
      {"bytes cut to nothing",
       [](const std::string&, const std::string& bytes) { fs::resize_file(bytes, 0); },
       "damaged (it ends at byte 0 of 873)", "it ends at byte 0 of 873"},
      {"bytes gone", [](const std::string&, const std::string& bytes) { fs::remove(bytes); },
       "damaged (its bytes are missing)", "its bytes are missing"},
      {"bytes not a file",
       [](const std::string&, const std::string& bytes) {
         fs::remove(bytes);
         fs::create_directory(bytes);
       },
       "damaged (its bytes are no file)", "its bytes are no file"},
      {"a byte flipped",
       [](const std::string&, const std::string& entry) {
         Bytes bytes = test::ReadFile(entry);
         bytes[436] ^= 0x01;
         test::WriteFile(entry, bytes);
       },
       "done", "its bytes are not those it was kept with"},
  };
  for (const auto& k : cases) {
    fs::remove_all(dir.Path("state"));
    test::WriteFile(path, a);
    ASSERT_TRUE(files.Named("to b").ReplaceAtomically(path, b).has_value());
    ASSERT_TRUE(files.Named("to c").ReplaceAtomically(path, c).has_value());
    const std::string folder = history.Settings().folder + "/" + test::HistoryKey(path);
    k.damage(EntryOf(folder, "000001", "words"), EntryOf(folder, "000001"));

    const auto versions = history.Versions(path).value();
    ASSERT_EQ(versions.size(), 2u) << k.what;
    EXPECT_EQ(VersionState(versions[1]), k.listed) << k.what;
    EXPECT_EQ(VersionState(versions[0]), "done") << k.what;
    EXPECT_EQ(history.Undo(path).value().operation, "to c")
        << k.what;  // the whole one still serves
    const auto refused = history.Undo(path);
    ASSERT_FALSE(refused.has_value()) << k.what;
    EXPECT_EQ(refused.error().code, ErrorCode::kBadRecord) << k.what;
    EXPECT_EQ(refused.error().message,
              "Version 1 of \"" + path + "\" is damaged (" + k.said + "); nothing was undone.")
        << k.what;
    EXPECT_EQ(test::ReadFile(path), b) << k.what;
    ASSERT_TRUE(history.Redo(path).has_value()) << k.what;
    EXPECT_EQ(history.Restore(path, 1).error().message,
              "Version 1 of \"" + path + "\" is damaged (" + k.said + "); nothing was restored.")
        << k.what;
    EXPECT_EQ(test::ReadFile(path), c) << k.what;
    ASSERT_TRUE(history.Restore(path, 2).has_value()) << k.what;
    EXPECT_EQ(test::ReadFile(path), b) << k.what;
  }
}

// The words of a version (its time and operation) are a second name of its bytes: one lost
// loses the words, and the version still serves. Words that hold a "/" are kept whole; words
// too long for a name are cut at a character.
TEST_F(HistoryTest, AVersionsWordsAreANameOfItsBytes) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{'a'});
  const std::string folder = history.Settings().folder + "/" + test::HistoryKey(path);
  const std::string slashed = "Transfer the items of \"a/b 100%.d2s\" over this character's";
  ASSERT_TRUE(files.Named(slashed).ReplaceAtomically(path, Bytes{'b'}).has_value());
  EXPECT_EQ(history.NextUndo(path).value()->operation, slashed);
  std::string longest;
  for (int i = 0; i < 40; ++i) longest += "Delete item " + std::to_string(i) + " (Épée), ";
  ASSERT_TRUE(files.Named(longest).ReplaceAtomically(path, Bytes{'c'}).has_value());
  const std::string cut = history.NextUndo(path).value()->operation;
  EXPECT_TRUE(cut.ends_with("...")) << cut;
  EXPECT_EQ(longest.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut;
  EXPECT_LE(fs::path(EntryOf(folder, "000002", "words")).filename().string().size(), 255u);

  fs::remove(EntryOf(folder, "000001", "words"));
  const auto versions = history.Versions(path).value();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].operation, "(the words of this write were lost)");
  EXPECT_EQ(VersionState(versions[1]), "done");
  ASSERT_TRUE(history.Undo(path).has_value());
  ASSERT_TRUE(history.Undo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), Bytes{'a'});
}

// A version kept by the first release, its header, hashes and bytes in one file, is read and
// written back; one of another file, or cut, is damaged.
TEST_F(HistoryTest, AVersionOfTheFirstReleaseServes) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes was(300, 'w'), now(200, 'n');
  test::WriteFile(path, now);
  const std::string folder = history.Settings().folder + "/" + test::HistoryKey(path);
  fs::create_directories(folder);
  fs::permissions(history.Settings().folder, fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  // Plants the version, its bytes cut to `kept` after the header (whose length follows the
  // path's, so that any temporary folder serves); gives its header's length.
  const auto plant = [&](const std::string& filePath, std::size_t kept) {
    const std::string header =
        "Satchelry version 1\nnumber 1\ntime 2026-12-01 10:00:00 UTC\npath " + filePath +
        "\noperation Save the character (3 items)\nbefore 300 " + Sha256Hex(was) + "\nafter 200 " +
        Sha256Hex(now) + "\n\n";
    Bytes entry(header.begin(), header.end());
    entry.insert(entry.end(), was.begin(), was.end());
    entry.resize(std::min(entry.size(), header.size() + kept));
    test::WriteFile(folder + "/000001.version", entry);
    return header.size();
  };
  (void)plant(fs::canonical(path).string(), 100000);
  auto versions = history.Versions(path).value();
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].operation, "Save the character (3 items)");
  EXPECT_EQ(versions[0].time, "2026-12-01 10:00:00 UTC");
  EXPECT_EQ(VersionState(versions[0]), "done");
  ASSERT_TRUE(history.Undo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), was);
  ASSERT_TRUE(history.Redo(path).has_value());
  EXPECT_EQ(test::ReadFile(path), now);
  // A new version is numbered after it.
  ASSERT_TRUE(files.ReplaceAtomically(path, Bytes{1}).has_value());
  EXPECT_EQ(history.NextUndo(path).value()->number, 2u);
  ASSERT_TRUE(history.Undo(path).has_value());

  (void)plant("/home/someone/Other.d2s", 100000);
  EXPECT_EQ(history.Undo(path).error().message,
            "Version 1 of \"" + path +
                "\" is damaged (it is a version of another file, \"/home/someone/Other.d2s\"); "
                "nothing was undone.");
  (void)plant(fs::canonical(path).string(), 100);
  versions = history.Versions(path).value();
  EXPECT_EQ(VersionState(versions.back()), "damaged (it ends at byte 100 of 300)");
  EXPECT_EQ(test::ReadFile(path), now);
}

// A write whose version was kept but which never reached the file is listed as such and
// passed over: undo takes back the write before it, and redo writes that one again.
TEST_F(HistoryTest, AWriteThatNeverHappenedIsPassedOver) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, Bytes{'a'});
  ASSERT_TRUE(files.Named("to b").ReplaceAtomically(path, Bytes{'b'}).has_value());
  posix::InUse().renameat = [](int a, const char* from, int b, const char* to) {
    if (std::string_view(to) != "Hero.d2s") return posix::System().renameat(a, from, b, to);
    errno = EIO;
    return -1;
  };
  const auto refused = files.Named("to c, refused").ReplaceAtomically(path, Bytes{'c'});
  posix::InUse() = posix::System();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(test::ReadFile(path), Bytes{'b'});
  const auto listed = [&] {
    std::vector<std::string> states;
    const auto versions = history.Versions(path).value();
    for (const Version& v : versions) states.push_back(v.operation + ": " + VersionState(v));
    return states;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"to c, refused: not written", "to b: done"}));
  EXPECT_EQ(history.NextUndo(path).value()->operation, "to b");

  EXPECT_EQ(history.Undo(path).value().operation, "to b");
  EXPECT_EQ(test::ReadFile(path), Bytes{'a'});
  EXPECT_EQ(listed(), (std::vector<std::string>{"to b: undone"}));
  EXPECT_EQ(history.Redo(path).value().operation, "to b");
  EXPECT_EQ(test::ReadFile(path), Bytes{'b'});
  ASSERT_TRUE(files.Named("to d").ReplaceAtomically(path, Bytes{'d'}).has_value());
  EXPECT_EQ(listed(), (std::vector<std::string>{"to d: done", "to b: done"}));
  EXPECT_EQ(history.Undo(path).value().operation, "to d");
  EXPECT_EQ(test::ReadFile(path), Bytes{'b'});
}

// What a write's own check read under the lock is the version it keeps: the character is
// read whole once before it is written and once to confirm it, with the history as without.
TEST_F(HistoryTest, AWriteReadsTheFileOnceBeforeAndOnceToConfirm) {
  const std::string path = dir.Path("Hero.d2s");
  const auto fresh = [&](std::uint8_t filler) {
    test::WriteFile(path, test::MakeCharacter(
                              40, 2, {test::MakeRecord({}), test::MakeRecord({.filler = filler})}));
  };
  fresh(1);
  FaultyFileService counted(system);
  History kept(counted, history.Settings());
  HistoryFileService through(counted, kept);
  // A command writes through its named service, which must reach the history's: the digest
  // read under the lock then serves the version, and the file is not read again to hash it.
  for (const bool named : {false, true}) {
    for (const bool on : {true, false}) {
      kept.SetEnabled(on);
      auto words = through.Named("Save the test character");
      FileService& service = named ? static_cast<FileService&>(words) : through;
      ItemTable table = OpenCharacter(service, path).value();
      ASSERT_TRUE(DeleteSelectedItem(table, 0).has_value());
      counted.FailAt(0);  // counts from here, fails nothing
      ASSERT_TRUE(SaveCharacter(service, table).has_value());
      EXPECT_EQ(counted.Log(), (std::vector<std::string>{"ReadAll " + path, "ReplaceFile " + path,
                                                         "ReadAll " + path}))
          << (on ? "with the history" : "without it") << (named ? ", named" : ", unnamed");
      fresh(named ? 3 : 2);
    }
  }
  const auto versions = kept.Versions(path).value();
  ASSERT_EQ(versions.size(), 2u);
  std::vector<std::string> words;
  for (const Version& v : versions) words.push_back(v.operation);
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::string>{kUnnamedWrite, "Save the test character"}));
}

}  // namespace
}  // namespace satchelry
