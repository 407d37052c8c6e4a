// Runs the built satchelry-cli and checks its output, exit code and files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/commands.h"
#include "history/sha256.h"
#include "items/itemfile.h"
#include "model/latercodec.h"
#include "model/latersave.h"
#include "platform/systemfileservice.h"
#include "support/fixtures.h"
#include "support/gamerecords.h"
#include "support/latervectors.h"
#include "support/modtables.h"
#include "support/treevectors.h"

namespace satchelry {
namespace {

// Runs the built command-line tool as a child process and compares its exit code, its two output
// streams and the bytes of its files with what each command should give. RunCli hands a shell line
// to /bin/sh and gathers an Outcome; the Cli fixture gives each test folders of its own for its
// files and for the history. A test writes its files first, runs one or more commands on them, and
// reads the files back, so a refusal is checked by its message and by the unchanged bytes. Several
// tests run many copies of the tool at once, or kill it, through shell scripts.
struct Outcome {
  // The exit status of the shell, which is the tool's own because the tool is the last command of
  // the line; -1 when the pipes could not be made or the process did not end by a normal exit.
  int exitCode;
  std::string out;
  std::string err;
};

// The two settings take effect at different points: the prefix becomes part of the shell line,
// while the limit is set in the child before exec, so that the shell and the tool both inherit it.
struct RunOptions {
  // Pasted directly in front of the quoted tool path, so a prefix that is not empty must end with
  // a space of its own.
  std::string prefix;     // shell words before the tool (`exec timeout 10 `)
  bool diskFull = false;  // the child's file-size limit is 0; SIGXFSZ keeps its default action
};

// Takes over the descriptor: it reads to the end and closes it. The loop stops when read gives 0,
// which on a pipe comes only after the last write end is closed, or a negative value for an error;
// the text gathered by then is returned.
std::string ReadAllFrom(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t n = 0;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0)
    text.append(buffer.data(), static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Runs the tool through the shell in a child process, its two outputs read through pipes
// (which no file-size limit touches).
Outcome RunCli(const std::string& arguments, const test::TempDir& /*dir*/,
               const RunOptions& options = {}) {
  // The tool's path is quoted here, but the arguments go to the shell as they are. A test
  // therefore quotes its own paths, and can add redirections such as >/dev/full or let the shell
  // run a printf.
  const std::string command = options.prefix + "'" + SATCHELRY_CLI + "' " + arguments;
  int out[2], err[2];
  // No normal exit gives -1, so a failed setup cannot pass for an exit code that a test expects.
  if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", "pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (options.diskFull) {
      // A signal that is ignored stays ignored across exec, so the default action is set
      // explicitly. The tool then has to ignore SIGXFSZ by itself, or the first write to a file
      // ends it.
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{};
      // Reads the present limits first, so that only the soft limit becomes 0 and the hard limit
      // is passed back as it was. With a soft limit of 0 not even one byte can be written to a
      // regular file.
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 0;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit leaves out the exit handlers and the stream buffers
    // copied from the test program, which would otherwise run or be flushed twice; 127 is the
    // shell's own code for a command it cannot find.
    _exit(127);
  }
  // The parent must drop its copies of the write ends before it reads: while it held one open, the
  // reads below would never reach the end of the stream.
  close(out[1]);
  close(err[1]);
  // The initialisers in braces run from left to right, so standard output is read to its end
  // before standard error is touched. A command run here must therefore keep its error text within
  // what a pipe holds until its output has ended.
  Outcome outcome{-1, ReadAllFrom(out[0]), ReadAllFrom(err[0])};
  int status = 0;
  // Waiting comes after reading, because a child blocked on a full pipe would never end while
  // nobody read from it.
  waitpid(child, &status, 0);
  // Only a normal exit carries a code; a process ended by a signal gives -1, which no test
  // expects.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// googletest builds a new fixture for each test, so neither files nor history pass from one test
// to another. The history folder is named through the environment of the test program, which the
// children of RunCli and of std::system inherit alike.
class Cli : public ::testing::Test {
 protected:
  // Kept apart from the history folder, so a test can count the entries here to show that no
  // temporary file was left behind.
  test::TempDir dir;
  // The tool keeps its history in a folder of the test's own, never in the home folder.
  test::TempDir state;
  // The last argument makes setenv replace a value that is already set, so the setting of whoever
  // runs the tests has no effect.
  void SetUp() override { setenv("XDG_STATE_HOME", state.Path("state").c_str(), 1); }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }
  // Writes the small save that most of the tests for the oldest format use, and returns its path.
  // Ten header bytes and "JM" put the count at offset 12, record 0 at 14 and record 1 at 14 + 27 =
  // 41. Item 0 lies in the Stash (container code 4) and item 1 is worn. A second call writes the
  // same bytes again, which a test can use to start over.
  std::string Character() {
    const std::string path = dir.Path("Paladin.d2s");
    // Type word 0x0270 is 39 << 4, listed as a Dagger; 0x2000 is 512 << 4, for which the list has
    // no name and shows "Unknow item". A current durability of 0 is listed as "Indest." even
    // beside a maximum of 40.
    test::WriteFile(path, test::MakeCharacter(10, 2,
                                              {test::MakeRecord({.identified = true,
                                                                 .socketed = true,
                                                                 .location = 0x00,
                                                                 .typeWord = 0x0270,
                                                                 .quality = 7,
                                                                 .currentDurability = 0,
                                                                 .maxDurability = 40,
                                                                 .column = 1,
                                                                 .row = 3,
                                                                 .container = 4}),
                                               test::MakeRecord({.identified = false,
                                                                 .socketed = false,
                                                                 .location = 0x1C,
                                                                 .typeWord = 0x2000,
                                                                 .quality = 0,
                                                                 .container = 0xFF})}));
    return path;
  }
};

TEST_F(Cli, ListPrintsTheItemTable) {
  const std::string path = Character();
  const Outcome r = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // Item 1 is built without durabilities, so its 30 and 20 are the values that MakeRecord gives by
  // default.
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tDagger\tUnique item (gold)\tInventory/Stash\t40\tIndest.\n"
            "1\tUnknow item\tCracked\tBody\t30\t20\n");
}

// A pack of item files listed with what each holds; a file that does not read is told on the
// error stream and fails nothing; --search keeps the items that hold every word.
TEST_F(Cli, LibraryListsAFolderOfItemFiles) {
  const std::string root = dir.Path("pack");
  std::filesystem::create_directories(root + "/Runes");
  // The rune's record in its form for version 96. The same bytes also read under the older
  // formats, which is why the last column names three ranges of versions, the newest first.
  test::WriteFile(root + "/Runes/um.d2i", test::Hex(test::TreeVector("rune").forms.at(96)));
  test::WriteFile(root + "/Runes/gul.d2i", {});
  test::WriteFile(root + "/walter.d2i", test::Hex(test::TreeVector("chain mail").forms.at(99)));
  Outcome r = RunCli("library '" + root + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  // Paths are given relative to the folder, subfolders included, and the empty file gets no row.
  EXPECT_EQ(r.out,
            "File\tName\tRarity\tType\tSize\tRead as\n"
            "Runes/um.d2i\tUm Rune\t\tUm Rune\t1x1\t1.10-1.14d, 1.09, 1.07-1.08\n"
            "walter.d2i\tChain Mail\tUnique item (gold)\tChain Mail\t2x3\tremaster 1.4+\n");
  EXPECT_EQ(r.err, "Not read: \"" + root + "/Runes/gul.d2i\" is empty: it holds no item record.\n");
  // The two words are found in different columns, "unique" in the rarity and "2x3" in the size,
  // and the case of the letters does not count: the rarity is written "Unique".
  r = RunCli("library '" + root + "' --search 'unique 2x3'", dir);
  EXPECT_EQ(r.out,
            "File\tName\tRarity\tType\tSize\tRead as\n"
            "walter.d2i\tChain Mail\tUnique item (gold)\tChain Mail\t2x3\tremaster 1.4+\n");
  r = RunCli("library '" + root + "' --json", dir);
  const auto json = nlohmann::json::parse(r.out);
  ASSERT_EQ(json["items"].size(), 2u);
  EXPECT_EQ(json["items"][0]["read_as"], "1.10-1.14d, 1.09, 1.07-1.08");
  // The unread file is named by its full path, while the table gives its rows relative to the
  // folder.
  EXPECT_EQ(json["unread"][0]["path"], root + "/Runes/gul.d2i");
  r = RunCli("library '" + dir.Path("none") + "'", dir);
  // A folder that does not exist is a failure, unlike a file inside the folder that does not read.
  EXPECT_EQ(r.exitCode, 1);
}

// A save of 105 lists as the others, with its edition.
TEST_F(Cli, ASaveOf105ListsWithItsEdition) {
  const std::string path = dir.Path("Warlock.d2s");
  test::WriteFile(path,
                  test::Save105(1, 2, {test::Record105("dagger"), test::Record105("potion")}));
  Outcome r = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tDagger\tNormal\tLeft hand\t16\t16\n"
            "1\tMinor Healing Potion\t\tBelt\t\t\n");
  r = RunCli("list --json '" + path + "'", dir);
  const auto json = nlohmann::json::parse(r.out);
  // The edition is the first value given to Save105 above.
  EXPECT_EQ(json["edition"], 1);
  EXPECT_EQ(json["items"][0]["version"], 105);
  EXPECT_EQ(json["items"][0]["kind"], "Reign of the Warlock");
  // An item that is no stack has a null quantity, which a script can tell from a stack of none.
  EXPECT_EQ(json["items"][0]["quantity"], nullptr);
  // 35 Ort runes of the materials tab: their stack count is their quantity.
  test::WriteFile(path, test::Save105(3, 1, {test::Record105("runes")}));
  r = RunCli("list --json '" + path + "'", dir);
  EXPECT_EQ(nlohmann::json::parse(r.out)["items"][0]["quantity"], 35);
}

// --tables names a mod's tables: a save whose stat the mod widened lists with them, and says
// without them that it may need them; tables that do not read stop the command.
TEST_F(Cli, AModsTablesAreGivenWithTables) {
  // Declared before anything that changes the tables of this process, so that it is destroyed
  // after everything else in the test.
  test::CarriedTablesAfter carried;
  auto tables = test::ModTableFiles();
  const LaterItem dagger = DecodeLaterItem(test::Record105("dagger"), kVersion105)->item;
  // The stat to widen is taken from the dagger itself. Widening one that the record does not hold
  // would change nothing in how it reads, and the test would show nothing.
  const unsigned id = dagger.properties.front().id;
  const StatWidths* stat = StatOfId(id, kVersion105);
  std::string& stats = tables[kStatTableFile];
  const std::string row = test::StatRowText(id, stat->bits99, stat->add99);
  // Rewrites one row of the stat table with three more bits and the same added value. The row must
  // be found: replace throws when it is given the position that find returns for no match.
  stats.replace(stats.find(row), row.size(), test::StatRowText(id, stat->bits99 + 3, stat->add99));
  const std::string excel = dir.Path("excel");
  test::WriteModTables(excel, tables);
  SystemFileService files;
  // This process takes the mod's tables as well, because EncodeLaterItem has to write the stat at
  // its new width. The child process shares none of this and reads the folder through --tables.
  ASSERT_TRUE(commands::UseTables(files, excel).has_value());
  const std::string path = dir.Path("Modded.d2s");
  test::WriteFile(path, test::Save105(2, 1, {EncodeLaterItem(dagger, kVersion105).value()}));
  // Ends the use of the mod's tables here as soon as the file is written; the commands below run
  // in processes of their own.
  UseTables(nullptr);

  Outcome r = RunCli("--tables '" + excel + "' list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tDagger\tNormal\tLeft hand\t16\t16\n");
  r = RunCli("list '" + path + "'", dir);
  // The save still lists without the tables and the exit code is 0; only the error stream carries
  // the advice, which is searched for as a part of the text.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("If the game that wrote it runs a mod, its records may need the mod's "
                       "tables: give the mod's data/global/excel folder in Options > "
                       "Configuration of the editor, or with --tables FOLDER on the command "
                       "line.\n"),
            std::string::npos)
      << r.err;
  const Bytes before = test::ReadFile(path);
  // One table file taken away is enough to stop the command. Here --tables stands after the
  // command's words, where the call above has it before them; both places are taken.
  std::filesystem::remove(excel + "/armor.txt");
  r = RunCli("move '" + path + "' 0 --container stash --column 0 --row 0 --tables '" + excel + "'",
             dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // The reason is fetched by reading the same absent file in this process, so the message is
  // compared whole without spelling out the system's words.
  EXPECT_EQ(r.err, "The tables in \"" + excel + "\" cannot be read: " +
                       files.ReadAll(excel + "/armor.txt").error().message + "\n");
  EXPECT_EQ(test::ReadFile(path), before);
}

// A stash file lists like a character, each item with its page; JSON gives the pages.
TEST_F(Cli, AStashListsItsItemsWithTheirPages) {
  // A stash page begins with a 64-byte header. It holds the gold at offset 12, 0x3e8 or 1000, and
  // the page's size at offset 16, 0x58 or 88: the 64 bytes and the 24 of the item list added
  // below.
  Bytes page = test::Hex("55 aa 55 aa 01 00 00 00 63 00 00 00 e8 03 00 00 58 00 00 00");
  page.resize(64, 0);
  // The list is "JM", a count of 2 in two bytes, and two records of ten bytes: 4 + 10 + 10 = 24.
  const Bytes runes =
      test::Hex("4a 4d 02 00 10 00 a0 00 05 14 f4 30 df 01 10 00 a0 00 05 18 f4 30 9f 00");
  page.insert(page.end(), runes.begin(), runes.end());
  // The other page is made from the first 64 + 4 = 68 bytes, its header and list header. The gold,
  // the size and the count are then set to match a page with no items.
  Bytes empty(page.begin(), page.begin() + 68);
  empty[12] = empty[13] = 0;
  empty[16] = 68;
  empty[66] = 0;
  // The empty page comes first, so the runes must be listed with page 2; numbering only the pages
  // that hold items would give 1.
  Bytes file = empty;
  file.insert(file.end(), page.begin(), page.end());
  const std::string path = dir.Path("SharedStashSoftCoreV2.d2i");
  test::WriteFile(path, file);
  Outcome r = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\tPage\n"
            "0\tLem Rune\t\tInventory/Stash\t\t\t2\n"
            "1\tPul Rune\t\tInventory/Stash\t\t\t2\n");
  r = RunCli("list --json '" + path + "'", dir);
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["stash"], "the remaster's shared stash");
  EXPECT_EQ(json["items"][1]["page"], 2);
  EXPECT_EQ(json["items"][1]["column"], 6);
  // The raw string holds the two pages in file order, the one without items included, since it too
  // has gold and a number.
  EXPECT_EQ(json["pages"],
            nlohmann::json::parse(R"([{"page": 1, "items": true, "gold": 0, "type": 0},
      {"page": 2, "items": true, "gold": 1000, "type": 0}])"));
  // Row 9 is accepted in this file, while the Stash of the oldest saves has 4 rows and ends at row
  // 3.
  r = RunCli("--no-history move '" + path + "' 1 --container stash --column 9 --row 9", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out)["items"][1]["row"],
            9);
}

// give carries an item between a stash and a character in one step; page sets a page's gold;
// what is refused changes no file.
TEST_F(Cli, GiveAndPageWriteTheirFiles) {
  // The size at offset 16 is 0x4e, or 78: the 64-byte header and a list of 14 bytes, which is
  // "JM", a count of 1 and one ten-byte record.
  Bytes page = test::Hex("55 aa 55 aa 01 00 00 00 63 00 00 00 00 00 00 00 4e");
  page.resize(64, 0);
  const Bytes lem = test::Hex("4a 4d 01 00 10 00 a0 00 05 14 f4 30 df 01");
  page.insert(page.end(), lem.begin(), lem.end());
  const std::string stash = dir.Path("SharedStashSoftCoreV2.d2i"), hero = dir.Path("Hero.d2s");
  test::WriteFile(stash, page);
  test::WriteFile(hero, test::LaterGameSaveWith(99, 0, {}));
  // No place is asked for, and the character holds nothing yet, so the item lands at column 0, row
  // 0 of the Inventory.
  Outcome r = RunCli("--no-history give '" + stash + "' 0 '" + hero + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Item given to \"" + hero + "\": the Inventory, column 0, row 0\n");
  EXPECT_EQ(RunCli("list '" + hero + "'", dir).out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n0\tLem Rune\t\tInventory/Stash\t\t\n");
  // The same item goes back the other way. A stash has pages, so the target page is named along
  // with the place.
  r = RunCli("--no-history give '" + hero + "' 0 '" + stash + "' --page 1 --column 9 --row 9", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Item given to \"" + stash + "\": page 1, the Stash, column 9, row 9\n");
  r = RunCli("--no-history page '" + stash + "' 1 --gold 2500000", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Page 1 has been saved\n");
  // One listing proves both writes: the gold set by page, and the column set by the second give.
  const auto json = nlohmann::json::parse(RunCli("list --json '" + stash + "'", dir).out);
  EXPECT_EQ(json["pages"][0]["gold"], 2500000);
  EXPECT_EQ(json["items"][0]["column"], 9);
  // Read after the gold has reached the highest value, so the two refusals below are measured
  // against that state.
  const Bytes before = test::ReadFile(stash);
  // One more than the most a page holds, the smallest value that has to be refused.
  r = RunCli("--no-history page '" + stash + "' 1 --gold 2500001", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "2500001 gold is more than a page holds (0 to 2500000). Nothing was written.\n");
  r = RunCli("--no-history page '" + stash + "' 1", dir);
  // Without --gold the command has nothing to set, which is an error of usage (2) and not a
  // refused write (1).
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(test::ReadFile(stash), before);
}

TEST_F(Cli, ListJsonDescribesEveryRecord) {
  const std::string path = Character();
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The delimiter j is needed because the text contains "(gold)" followed by a quote, which would
  // end a plain raw string. The path is spliced in between two such strings. The second offset is
  // 14 + 27 = 41, and 27 bytes are 216 bits.
  const auto expected = nlohmann::json::parse(R"j({
    "path": ")j" + path + R"j(", "list_offset": 12, "count": 2, "writable": true, "edition": null,
    "stash": null,
    "items": [
      {"id": 0, "base": "Dagger", "style": "Unique item (gold)", "location": "Inventory/Stash",
       "dmax": "40", "dact": "Indest.", "offset": 14, "container": "Stash", "row": 3,
       "column": 1, "identified": true, "socketed": true, "length": 27, "kind": "1.00-1.03",
       "quantity": null, "parent": null, "version": 71, "bits": 216},
      {"id": 1, "base": "Unknow item", "style": "Cracked", "location": "Body", "dmax": "30",
       "dact": "20", "offset": 41, "container": null, "row": 0, "column": 0,
       "identified": false, "socketed": false, "length": 27, "kind": "1.00-1.03",
       "quantity": null, "parent": null, "version": 71, "bits": 216}
    ]})j");
  // Both sides are parsed before they are compared, so the order of the keys and the spacing of
  // the output are free to change.
  EXPECT_EQ(nlohmann::json::parse(r.out), expected);
}

// A game save of the kinds of 1.04 to 1.06 and a javelin stack: each item's length, kind,
// quantity and the item whose socket holds it.
TEST_F(Cli, ListJsonGivesEachRecordsKindLengthQuantityAndParent) {
  // The armour gets a socket count of 1 and the scroll the bit at 64 that marks it as lying in a
  // socket. The scroll's record is then put straight after the armour's, which is how a list says
  // whose socket it is in.
  Bytes armour = test::WithBits(test::kGameRecords27[3].bytes, record::kSocketCount, 1);
  const Bytes gem = test::WithBits(test::kGameRecords104[3].bytes, {64, 1}, 1);
  armour.insert(armour.end(), gem.begin(), gem.end());
  const std::string path = dir.Path("Bow.d2s");
  test::WriteFile(
      path, test::GameSave({test::kGameRecords27[6].bytes, armour, test::kGameRecords104[2].bytes,
                            test::kGameRecords104[4].bytes}));
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  // Five items are listed but the count is 4, because an item in a socket is not counted in the
  // list's header.
  EXPECT_EQ(json["count"], 4);
  EXPECT_EQ(json["writable"], true);
  // A worn item, and one in a socket, lie in no container; the potion belt is "Belt". A
  // javelin holds no durability, whatever its bits hold there; a compact record has no field.
  const struct {
    const char* base;
    int length;
    const char* kind;
    // These are JSON values so that one column can hold null for one item and a number or a string
    // for another; a C++ nullptr becomes a JSON null.
    nlohmann::json quantity, parent, container, dmax;
  } items[] = {{"Javelin", 27, "1.00-1.03", 57, nullptr, nullptr, nullptr},
               {"Hard Leather Armor", 27, "1.00-1.03", nullptr, nullptr, "Inventory", "100"},
               {"Scroll of Town Portal", 15, "1.04-1.06 compact", nullptr, 1, nullptr, ""},
               {"Javelin", 31, "1.04-1.06", 60, nullptr, nullptr, nullptr},
               {"Minor Healing Potion", 15, "1.04-1.06 compact", nullptr, nullptr, "Belt", ""}};
  // Must hold before the loop, which uses the index of the expected table to reach into the JSON
  // array.
  ASSERT_EQ(json["items"].size(), std::size(items));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    const auto& item = json["items"][i];
    EXPECT_EQ(item["base"], items[i].base) << i;
    EXPECT_EQ(item["length"], items[i].length) << i;
    EXPECT_EQ(item["kind"], items[i].kind) << i;
    EXPECT_EQ(item["quantity"], items[i].quantity) << i;
    EXPECT_EQ(item["parent"], items[i].parent) << i;
    EXPECT_EQ(item["container"], items[i].container) << i;
    EXPECT_EQ(item["dmax"], items[i].dmax) << i;
    // Both durabilities of these five items are the same, so one expected value serves for the
    // two.
    EXPECT_EQ(item["dact"], items[i].dmax) << i;
  }
  EXPECT_EQ(json["items"][2]["location"], "Socket");
  // The list shows a javelin's durability as a potion's.
  EXPECT_EQ(RunCli("list '" + path + "'", dir).out.substr(0, 81),
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n0\tJavelin\tNormal\tLeft "
            "hand\tIndest.\tIndest.\n");
}

// A save of 1.10 to 1.14d takes every command: listed with each record's version and bits,
// moved, edited, an item extracted and shown, deleted and added back, saved; each write sets
// The command line's edits that change a record's shape: a socket and an indestructible
// Buckler in one edit, its list row and JSON after it, and an undo that gives the file back.
TEST_F(Cli, EditsThatChangeARecordsShapeAreWrittenAndUndone) {
  const std::string path = dir.Path("Hero.d2s");
  const Bytes before = test::LaterGameSaveOf(92);
  test::WriteFile(path, before);
  // Three changes go in as one edit and so as one version in the history, which is why the single
  // undo below is enough to take them all back.
  Outcome r = RunCli("edit '" + path + "' 2 --sockets 1 --max 0 --ethereal yes", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "The item has been updated\n");
  const auto json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
  EXPECT_EQ(json["writable"], true);
  EXPECT_EQ(json["items"][2]["dmax"], "Indest.");
  EXPECT_EQ(json["items"][2]["socketed"], true);
  // An indestructible item stores no current durability, 8 bits less, and a socketed one stores
  // its number of sockets, 4 bits more: 192 - 8 + 4 = 188. Being ethereal changes no length.
  EXPECT_EQ(json["items"][2]["bits"], 192 - 8 + 4);
  // The item already has one socket, and one is the most this Buckler takes at its item level, so
  // the refusal is for the upper bound.
  r = RunCli("edit '" + path + "' 2 --sockets 2", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "\"Buckler\" takes from 1 to 1 sockets at item level 1, not 2; nothing was "
            "written.\n");
  r = RunCli("undo '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The edit changed the length of a record, and with it what follows in the file; the undo is
  // held to the whole file and not to the one item.
  EXPECT_EQ(test::ReadFile(path), before);
}

// the size and the checksum, and the file reads again.
TEST_F(Cli, ASaveOf110TakesEveryCommand) {
  const std::string path = dir.Path("Hero.d2s");
  test::WriteFile(path, test::LaterGameSaveOf(96));
  Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  // The count is 8 while IDs up to 13 are used below: an ID is a place in the whole listing, and
  // the count of the list's header does not bound it.
  EXPECT_EQ(json["count"], 8);
  EXPECT_EQ(json["writable"], true);
  // Records of this format end on a bit and are stored in whole bytes: 427 bits are 53 bytes and 3
  // bits, so the length is 54.
  EXPECT_EQ(json["items"][4], nlohmann::json::parse(R"j({
      "id": 4, "base": "Archon Plate", "style": "Superior", "location": "Inventory/Stash",
      "dmax": "60", "dact": "60", "offset": 961, "container": "Stash", "row": 5, "column": 0,
      "identified": true, "socketed": true, "length": 54, "kind": "1.10-1.14d",
      "quantity": null, "parent": null, "version": 96, "bits": 427})j"));
  EXPECT_EQ(json["items"][5]["parent"], 4);
  EXPECT_EQ(json["items"][12]["quantity"], 17);  // the tome, as the format's vector says
  // True when the file agrees with its own header, the size at offset 8 and the checksum at offset
  // 12, both with the low byte first. It reads the file anew at each call, so it can be used after
  // every command that writes.
  const auto sealed = [&] {
    const Bytes now = test::ReadFile(path);
    const std::uint32_t size = now[8] | now[9] << 8 | now[10] << 16 | now[11] << 24;
    // The top byte is widened before the shift. As a plain int, a byte of 0x80 or more would be
    // moved into the sign bit.
    const std::uint32_t sum =
        now[12] | now[13] << 8 | now[14] << 16 | static_cast<std::uint32_t>(now[15]) << 24;
    return size == now.size() && sum == SaveChecksum(now);
  };
  r = RunCli("move '" + path + "' 0 --container stash --column 5 --row 7", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sealed());
  // A current durability of 300 does not fit the oldest format, whose limit is 255. It is taken
  // here, and it may lie above the maximum of 255 as the row below shows.
  r = RunCli("edit '" + path + "' 9 --current 300 --identified no", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sealed());
  r = RunCli("list '" + path + "'", dir);
  EXPECT_NE(r.out.find("9\tChain Mail\tUnique item (gold)\tBody\t255\t300\n"), std::string::npos)
      << r.out;
  const std::string item = dir.Path("mail.d2i");
  r = RunCli("extract '" + path + "' 13 '" + item + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The records alone, as every editor reads them: no name; they read as 1.09's too, and
  // 1.10-1.14d's is taken.
  r = RunCli("show '" + item + "'", dir);
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\tName\tRead as\n"
            "0\tSmall Charm\tMagic (bleue)\tInventory/Stash\t\t\t\t1.10-1.14d, 1.09\n");
  // The file of the first extract is still there, hence --force. This format stores a name with
  // the records, which is what the JSON below is searched for.
  r = RunCli("extract '" + path + "' 13 '" + item + "' --force --format satchelry", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = RunCli("show '" + item + "' --json", dir);
  EXPECT_NE(r.out.find("\"format\": \"satchelry\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"name\": \"Small Charm\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"read_as\": 96"), std::string::npos) << r.out;
  // The charm is deleted after it was extracted and is then added from that file, so the item
  // makes the full way out of the save and back.
  r = RunCli("delete '" + path + "' 13", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sealed());
  r = RunCli("add '" + path + "' '" + item + "' --column 9 --row 0", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(sealed());
  r = RunCli("save '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The charm is back where it was, so the list is the one the save began with, but for the
  // move and the edit.
  const auto again = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
  // The added charm comes back under ID 13, the one it had before the delete.
  EXPECT_EQ(again["items"][13]["base"], "Small Charm");
  EXPECT_EQ(again["items"][13]["column"], 9);
  EXPECT_EQ(again["items"][0]["row"], 7);
  EXPECT_EQ(again["writable"], true);

  // A save whose checksum does not match lists what it holds and refuses every write.
  Bytes broken = test::ReadFile(path);
  // Flips one bit of the stored checksum and nothing that the sum is taken over, so this is the
  // only thing wrong with the file.
  broken[12] ^= 1;
  test::WriteFile(path, broken);
  // Listing only reads and still succeeds; the move after it has to be refused before it writes.
  r = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  r = RunCli("move '" + path + "' 0 --container stash --column 0 --row 0", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "The save's header does not match the file: its checksum does not match its bytes; "
            "the save opens read-only.\n");
  EXPECT_EQ(test::ReadFile(path), broken);
}

// A save of the remaster takes the same commands: listed with its records' version and bits,
// an item moved into the 10 x 10 Stash, edited, extracted and shown, deleted, the save rebuilt;
// each write leaves a file that lists again, writable.
TEST_F(Cli, ASaveOfTheRemasterTakesEveryCommand) {
  const std::string path = dir.Path("Remaster.d2s");
  test::WriteFile(path, test::LaterGameSaveOf(99));
  Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["items"][2], nlohmann::json::parse(R"j({
      "id": 2, "base": "Grand Charm", "style": "Unique item (gold)", "location": "Inventory/Stash",
      "dmax": "", "dact": "", "offset": 855, "container": "Inventory", "row": 0, "column": 0,
      "identified": true, "socketed": false, "length": 23, "kind": "remaster 1.4+",
      "quantity": null, "parent": null, "version": 99, "bits": 182})j"));
  // The commands run in this order on one file, each on what the one before left. The extract must
  // come while ID 2 is the charm, and deleting ID 3 leaves ID 2 where it is. The charm is three
  // rows tall, so row 7 is the lowest place it fits in ten rows: 7 + 3 = 10.
  const std::vector<std::string> commands = {
      "move '" + path + "' 2 --container stash --column 9 --row 7",  // 1 x 3
      "edit '" + path + "' 2 --identified no",
      "extract '" + path + "' 2 '" + dir.Path("charm.d2i") + "'", "delete '" + path + "' 3",
      "save '" + path + "'"};
  for (const std::string& command : commands) {
    r = RunCli(command, dir);
    EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
    // The file is read after every command, the extract included, which has to leave the save as
    // consistent as the writing ones.
    const Bytes now = test::ReadFile(path);
    // Only the two low bytes of the size are put together, which is enough for a file below 65536
    // bytes.
    EXPECT_EQ(now[8] | now[9] << 8, static_cast<int>(now.size())) << command;
    EXPECT_EQ(now[12] | now[13] << 8 | now[14] << 16 | static_cast<std::uint32_t>(now[15]) << 24,
              SaveChecksum(now))
        << command;
  }
  r = RunCli("show '" + dir.Path("charm.d2i") + "'", dir);
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\tName\tRead as\n"
            "0\tGrand Charm\tUnique item (gold)\tInventory/Stash\t\t\t\tremaster 1.4+\n");
  json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
  EXPECT_EQ(json["count"], 3);
  EXPECT_EQ(json["writable"], true);
  EXPECT_EQ(json["items"][2]["container"], "Stash");
  EXPECT_EQ(json["items"][2]["row"], 7);
  // The move and the edit both outlive the later delete and save, so a rebuild keeps changes made
  // by earlier commands.
  EXPECT_EQ(json["items"][2]["identified"], false);
}

// Every command refuses a save of a version it does not read in the same words, and exits 1.
TEST_F(Cli, SavesOfUnknownVersionsAreRefusedByName) {
  Bytes later = test::GameSave({test::kGameRecords27[4].bytes});
  // Byte 4 is the low byte of the version; 106 is one above the highest version that is read.
  later[4] = 106;  // a version after the remaster's Reign of the Warlock
  const std::string path = dir.Path("Later.d2s");
  test::WriteFile(path, later);
  const std::string message =
      "\"" + path +
      "\" is a save of version 106, written by the remastered game; this editor reads saves of "
      "game versions 1.00 to 1.14d and of the remastered game (versions 71, 87, 89, 92, 96, 97, "
      "98, 99 and 105) only, and does not open it.\n";
  for (const std::string command : {"list", "save", "delete", "extract"}) {
    // These two commands need more words after the path. Without them the command line itself
    // would be refused with code 2, and the save would never be looked at.
    const std::string extra = command == "delete"    ? " 0"
                              : command == "extract" ? " 0 '" + dir.Path("x.d2i") + "'"
                                                     : "";
    const Outcome r = RunCli(command + " '" + path + "'" + extra, dir);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_EQ(r.err, message) << command;
  }
  EXPECT_EQ(test::ReadFile(path), later);
}

TEST_F(Cli, ListOfACutListWarnsAndShowsMissingFieldsAsNull) {
  Bytes image = test::MakeCharacter(0, 2, {test::MakeRecord({}), test::MakeRecord({})});
  // With no header before the list the first record begins at 4 and the second at 31, the offset
  // that the warning names. Ten bytes of the second remain, its bits 0 to 79.
  image.resize(4 + 27 + 10);  // the second record stops before its quality (bits 81 to 83)
  const std::string path = dir.Path("Cut.d2s");
  test::WriteFile(path, image);
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0);
  // The warning goes to the error stream, so the JSON on standard output still parses, and the
  // exit code stays 0 because looking is allowed.
  EXPECT_EQ(r.err,
            "This character holds items this editor cannot rewrite; you can look at it "
            "and extract from it, but not change it. In \"" +
                path +
                "\", item 1 (at "
                "offset 31) lies past the end of the file: its items are not the fixed 27-byte "
                "records this editor rewrites, and changing it would corrupt it.\n");
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["writable"], false);
  const auto& cut = json["items"][1];
  // The base and the identified flag lie within the 80 bits that are left. Fields past the cut are
  // given as null and not as a value made up for them.
  EXPECT_EQ(cut["base"], "Dagger");
  EXPECT_TRUE(cut["style"].is_null());
  EXPECT_TRUE(cut["dmax"].is_null());
  EXPECT_TRUE(cut["container"].is_null());
  EXPECT_TRUE(cut["row"].is_null());
  EXPECT_EQ(cut["identified"], true);
}

TEST_F(Cli, ExtractThenShowTheItemFile) {
  const std::string path = Character();
  const std::string out = dir.Path("dagger.d2i");
  Outcome r = RunCli("extract '" + path + "' 0 '" + out + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Item exported to file :" + out + "\n");
  const Bytes character = test::ReadFile(path);
  // The record's 27 bytes from offset 14 and the one byte after them; the sources that other tests
  // hand to ItemFileImage are likewise a record and one byte more.
  const Bytes source(character.begin() + 14, character.begin() + 14 + 28);
  EXPECT_EQ(test::ReadFile(out), *ItemFileImage(source, "Dagger"));

  // An existing item file is replaced only with --force.
  const Bytes first = test::ReadFile(out);
  r = RunCli("extract '" + path + "' 0 '" + out + "' --name 'Bl\xC3\xA9'", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "\"" + out + "\" already exists. Add --force to replace it.\n");
  EXPECT_EQ(test::ReadFile(out), first);
  r = RunCli("extract '" + path + "' 0 '" + out + "' --name 'Bl\xC3\xA9' --force", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFile(out), *ItemFileImage(source, "Bl\xC3\xA9"));

  r = RunCli("show '" + out + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\tName\tRead as\n"
            "0\tDagger\tUnique item (gold)\tInventory/Stash\t40\tIndest.\tBl\xC3\xA9\t1.00-1.06\n");
  r = RunCli("show --json '" + out + "'", dir);
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["name"], "Bl\xC3\xA9");
  // An item file has no list in front of the record, so the record's offset is 0; its place in the
  // Stash is still the one it had in the save.
  EXPECT_EQ(json["offset"], 0);
  EXPECT_EQ(json["container"], "Stash");
  EXPECT_EQ(json["row"], 3);

  // A name read from a file is held to the rule it is written by: a control character (an
  // escape sequence, or a byte Windows-1252 leaves undefined) refuses the file, and reaches
  // the terminal only escaped.
  for (const auto& [raw, shown] :
       std::vector<std::pair<std::string, std::string>>{{"A\x1B[31mB", "A\\x1B[31mB"},
                                                        {"Bell\x07", "Bell\\x07"},
                                                        {"a\tb", "a\\x09b"},
                                                        {"C1\x81", "C1\\x81"}}) {
    // The file is put together by hand, the record, two zero bytes, the name and a closing zero,
    // because extract refuses such names and cannot be used to make one.
    Bytes hostile = source;
    hostile.resize(hostile.size() + 2, 0x00);
    hostile.insert(hostile.end(), raw.begin(), raw.end());
    hostile.push_back(0x00);
    test::WriteFile(dir.Path("hostile.d2i"), hostile);
    // Both forms of output are tried, because each prints the name in its own way and neither may
    // let the raw bytes through.
    for (const char* json : {"", "--json "}) {
      r = RunCli(std::string("show ") + json + "'" + dir.Path("hostile.d2i") + "'", dir);
      EXPECT_EQ(r.exitCode, 1) << shown;
      EXPECT_EQ(r.out, "") << shown;
      EXPECT_EQ(r.err, "\"" + dir.Path("hostile.d2i") + "\" gives its item the name \"" + shown +
                           "\", which holds a control character that an item file cannot store; "
                           "it is not read.\n");
    }
  }
}

// The same item file added twice is two items, each at its own place, and an item with gems
// in its sockets brings them along: the file holds every record the list shows.
TEST_F(Cli, EveryAddedItemIsARecordOfItsOwn) {
  // The armour's source is its own record, then the record of the item in its socket, then one
  // zero byte, so a single item file carries two records.
  Bytes armour = test::WithBits(test::kGameRecords27[3].bytes, record::kSocketCount, 1);
  const Bytes gem = test::WithBits(test::kGameRecords104[3].bytes, {64, 1}, 1);
  armour.insert(armour.end(), gem.begin(), gem.end());
  armour.push_back(0x00);
  const Bytes& scroll = test::kGameRecords104[3].bytes;
  Bytes scrollSource = scroll;
  scrollSource.push_back(0x00);
  test::WriteFile(dir.Path("armour.d2i"), *ItemFileImage(armour, "Armour"));
  test::WriteFile(dir.Path("sc.d2i"), *ItemFileImage(scrollSource, "Scroll"));
  const std::string path = dir.Path("Bow.d2s");
  test::WriteFile(path, test::GameSave({test::kGameRecords27[4].bytes}));
  // Three adds one after another, each to a free place. The scroll's file is used twice, in the
  // Inventory and in the Stash.
  for (const std::string& arguments :
       {"'" + dir.Path("sc.d2i") + "' --column 8 --row 2",
        "'" + dir.Path("sc.d2i") + "' --container stash --column 5 --row 3",
        "'" + dir.Path("armour.d2i") + "' --row 1"}) {
    const Outcome r = RunCli("add '" + path + "' " + arguments, dir);
    ASSERT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
  }
  // Builds the record an add should leave: the same bytes with a new column, row and container
  // code. The fields are parameters because the two kinds of record keep them in different places;
  // in the scroll's compact record the column starts at bit 66 and is 5 bits wide.
  const auto placed = [](Bytes record, BitField column, BitField row, BitField code, unsigned c,
                         unsigned r, unsigned container) {
    return test::WithBits(test::WithBits(test::WithBits(record, column, c), row, r), code,
                          container);
  };
  // Each added record stands after those already there, in the order of the commands. Only the
  // armour's own 27 bytes get a new place; the gem's record follows it unchanged.
  Bytes expected = test::GameSave(
      {test::kGameRecords27[4].bytes, placed(scroll, {66, 5}, {71, 2}, {74, 3}, 8, 2, 0),
       placed(scroll, {66, 5}, {71, 2}, {74, 3}, 5, 3, 4),
       placed(Bytes(armour.begin(), armour.begin() + 27), record::kColumn, record::kRow,
              record::kContainerCode, 0, 1, 0),
       gem});
  // One item at the start and three adds make 4. The gem is the fifth record, but it lies in a
  // socket and is not counted.
  expected[test::kGameListOffset] = 4;
  EXPECT_EQ(test::ReadFile(path), expected);
  const Outcome list = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(list.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tScale Mail\tUnique item (gold)\tInventory/Stash\t180\t180\n"
            "1\tScroll of Town Portal\t\tInventory/Stash\t\t\n"
            "2\tScroll of Town Portal\t\tInventory/Stash\t\t\n"
            "3\tHard Leather Armor\tUnique item (gold)\tInventory/Stash\t100\t100\n"
            "4\tScroll of Town Portal\t\tSocket\t\t\n");
}

// An ID is a number however it is written: "00" is item 0, and a word that is no number is
// refused as such, with nothing written.
TEST_F(Cli, AnIdIsANumberHoweverItIsWritten) {
  const std::string path = Character();
  Outcome r = RunCli("extract '" + path + "' 0 '" + dir.Path("a.d2i") + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Reads as the number 0, so the two item files have to be the same.
  r = RunCli("extract '" + path + "' 00 '" + dir.Path("b.d2i") + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir.Path("b.d2i")), test::ReadFile(dir.Path("a.d2i")));
  const Bytes character = test::ReadFile(path);
  // A valid ID stands before each bad word, so the test also shows that nothing is deleted until
  // all the IDs have been read. "-1" gives this refusal too, and not an error about an unknown
  // option.
  for (const std::string id : {"x", "-1", "1.0", "+2"}) {
    r = RunCli("delete '" + path + "' 1 '" + id + "'", dir);
    EXPECT_EQ(r.exitCode, 1) << id;
    EXPECT_EQ(
        r.err,
        "\"" + id + "\" is not an item ID: an ID is a number, as the list's ID column shows it.\n");
  }
  // 1 and 01 are compared as numbers and therefore count as the same ID twice.
  r = RunCli("delete '" + path + "' 1 01", dir);
  EXPECT_EQ(r.err, "ID 1 is given more than once.\n");
  EXPECT_EQ(test::ReadFile(path), character);
}

TEST_F(Cli, ExtractRefusalsWriteNothing) {
  const std::string path = Character();
  const std::string out = dir.Path("x.d2i");
  // The cases cover a worn item, an ID that is not in the list, names that cannot be stored, and
  // the character given as its own destination. A name of 31 bytes is one over the limit. In the
  // printf cases the shell puts a real tab or newline into the name, and the message shows it
  // escaped.
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {"extract '" + path + "' 1 '" + out + "'",
       "You MAY not extract items who are not stored in the inventory/stash !! (will be fixed "
       "in next version). If you want to extract this item, copy it in your inventory first\n"},
      {"extract '" + path + "' 7 '" + out + "'", "\"" + path + "\" has no item with ID 7.\n"},
      {"extract '" + path + "' 0 '" + out + "' --name '\xE2\x98\x83'",
       "The item name \"\xE2\x98\x83\" holds a character that an item file cannot store.\n"},
      {"extract '" + path + "' 0 '" + out + "' --name " + std::string(31, 'n'),
       "The item name \"" + std::string(31, 'n') +
           "\" is 31 bytes long; an item file holds "
           "at most 30.\n"},
      {"extract '" + path + "' 0 '" + out + "' --name \"$(printf 'a\\tb')\"",
       "The item name \"a\\x09b\" holds a character that an item file cannot store.\n"},
      {"extract '" + path + "' 0 '" + out + "' --name \"$(printf 'a\\nb')\"",
       "The item name \"a\\x0Ab\" holds a character that an item file cannot store.\n"},
      {"extract '" + path + "' 0 '" + path + "'",
       "\"" + path +
           "\" is the character file itself; choose another destination for the item "
           "file.\n"},
  };
  const Bytes character = test::ReadFile(path);
  // The cases share one character and one destination. Each must leave both as they were, so the
  // order does not matter.
  for (const auto& c : cases) {
    const Outcome r = RunCli(c.arguments, dir);
    EXPECT_EQ(r.exitCode, 1) << c.arguments;
    EXPECT_EQ(r.err, c.err) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
    EXPECT_EQ(test::ReadFile(path), character) << c.arguments;
  }
}

TEST_F(Cli, DeleteAndSaveRewriteTheList) {
  const std::string path = Character();
  const Bytes before = test::ReadFile(path);
  Outcome r = RunCli("delete '" + path + "' 0", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Your character has been recompiled with success !\n");
  // The expected file is built by hand: the first 14 bytes with a count of 1, then the record that
  // stood at 41 to 67, moved up into the place of the deleted one.
  Bytes expected(before.begin(), before.begin() + 14);
  expected[12] = 1;
  expected.insert(expected.end(), before.begin() + 41, before.begin() + 68);
  // The six bytes that a rewrite puts after the last record: "JM" with a count of 0, and "JM" once
  // more.
  for (std::uint8_t b : {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D}) expected.push_back(b);
  // The file does not shrink by the deleted record. It ends six bytes longer than before, with
  // zeros in the rest.
  expected.resize(before.size() + 6, 0x00);
  EXPECT_EQ(test::ReadFile(path), expected);

  r = RunCli("save '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes again = test::ReadFile(path);
  // A save that changes no item still writes its six bytes and grows the file by them; the part up
  // to the end of the one record, 14 + 27 = 41 bytes, stays the same.
  EXPECT_EQ(again.size(), expected.size() + 6);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 41),
            Bytes(expected.begin(), expected.begin() + 41));

  // An unknown or repeated ID refuses the whole command.
  const struct {
    const char* ids;
    std::string err;
  } refusals[] = {
      {"9", "\"" + path + "\" has no item with ID 9.\n"},
      {"0 0", "ID 0 is given more than once.\n"},
  };
  for (const auto& c : refusals) {
    // In "0 0" the ID itself exists, so it is the repetition alone that has the command refused.
    r = RunCli("delete '" + path + "' " + c.ids, dir);
    EXPECT_EQ(r.exitCode, 1) << c.ids;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::ReadFile(path), again) << c.ids;
  }
}

TEST_F(Cli, SaveRefusesACharacterItCannotRewrite) {
  Bytes image = test::MakeCharacter(0, 2, {test::MakeRecord({}), test::MakeRecord({})});
  // The second record begins at 4 + 27 = 31, and this breaks the first letter of its "JM".
  image[4 + 27] = 0x00;
  const std::string path = dir.Path("Foreign.d2s");
  test::WriteFile(path, image);
  const Outcome r = RunCli("save '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 1);
  // rfind with position 0 can only match at the very start, so a result of 0 means that the text
  // begins with these words; what follows them is left open.
  EXPECT_EQ(r.err.rfind("Your character was not saved. This character holds items this editor "
                        "cannot rewrite; you can look at it and extract from it, but not change "
                        "it. In \"" +
                            path + "\", item 1 (at offset 31) does not begin with \"JM\"",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(test::ReadFile(path), image);
}

TEST_F(Cli, FailuresAndUsageErrorsHaveTheirExitCodes) {
  const std::string missing = dir.Path("none.d2s");
  // Code 1 is for a file that cannot be used and code 2 for a command line that cannot be
  // understood. An empty err means that the wording is not compared; for code 2 there must still
  // be some. /dev/zero would give bytes without end if it were read like a file.
  const struct {
    std::string arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {"list '" + missing + "'", 1,
       "Cannot open \"" + missing + "\": No such file or directory.\n"},
      {"list ''", 1, "No file name was given.\n"},
      {"list /dev/zero", 1, "Cannot open \"/dev/zero\": it is a device, not a regular file.\n"},
      {"list", 2, ""},
      {"frobnicate x", 2, ""},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    const Outcome r = RunCli(c.arguments, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    // A command that fails prints nothing on standard output, so a script that reads it never
    // takes a message for data.
    EXPECT_EQ(r.out, "") << c.arguments;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.arguments;
    }
    if (c.exitCode == 2) {
      EXPECT_FALSE(r.err.empty()) << c.arguments;
    }
  }
}

TEST_F(Cli, AddPlacesTheItemAndLeavesItsFileAlone) {
  const std::string path = Character();
  // The file's own place, column 15 and row 1, is outside the Stash. The add below therefore has
  // to write the place it is given and cannot leave the one stored in the record.
  Bytes source = test::MakeRecord({.typeWord = 281 << 4, .column = 15, .row = 1, .filler = 5});
  source.push_back(0x00);
  const std::string ring = dir.Path("ring.d2i");
  test::WriteFile(ring, *ItemFileImage(source, "Ring"));
  const Bytes ringBefore = test::ReadFile(ring);
  Outcome r = RunCli("add '" + path + "' '" + ring + "' --container stash --column 5 --row 3", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Your character has been recompiled with success !\n");
  EXPECT_EQ(test::ReadFile(ring), ringBefore);
  r = RunCli("list --json '" + path + "'", dir);
  auto json = nlohmann::json::parse(r.out);
  ASSERT_EQ(json["count"], 3);
  EXPECT_EQ(json["items"][2]["base"], "Ring");
  EXPECT_EQ(json["items"][2]["container"], "Stash");
  EXPECT_EQ(json["items"][2]["row"], 3);
  EXPECT_EQ(json["items"][2]["column"], 5);

  // By default the top-left cell of the Inventory; a cell outside the grid is refused.
  ASSERT_EQ(RunCli("add '" + path + "' '" + ring + "'", dir).exitCode, 0);
  json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
  EXPECT_EQ(json["items"][3]["container"], "Inventory");
  EXPECT_EQ(json["items"][3]["row"], 0);
  const Bytes character = test::ReadFile(path);
  // The columns run from 0 to 5, so 6 is the first one outside.
  r = RunCli("add '" + path + "' '" + ring + "' --container stash --column 6", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "The item's place (column 6, row 0) is outside the Stash, which has 6 columns "
            "and 4 rows: move it inside and try again.\n");
  // The belt is not among the containers that add takes as a word, so this fails as a usage error
  // before any place is checked.
  EXPECT_EQ(RunCli("add '" + path + "' '" + ring + "' --container belt", dir).exitCode, 2);
  EXPECT_EQ(test::ReadFile(path), character);
}

TEST_F(Cli, MoveWritesThePlaceAsAcceptDoes) {
  const std::string path = Character();
  const Bytes before = test::ReadFile(path);
  Outcome r = RunCli("move '" + path + "' 0 --container cube --column 2 --row 1", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "New item position has been saved\n");
  const Bytes moved = test::ReadFile(path);
  // The 14 is where record 0 begins in the file, so the fields are set in the whole save. With the
  // container code 3 of the cube these are the only bits that may differ.
  Bytes expected = test::WithBits(before, record::kColumn, 2, 14);
  expected = test::WithBits(expected, record::kRow, 1, 14);
  EXPECT_EQ(moved, test::WithBits(expected, record::kContainerCode, 3, 14));
  // The refusals are checked against the moved file: a worn item, a column just past the cube's
  // last one, and an ID that is not there.
  const struct {
    std::string arguments, err;
  } refusals[] = {
      {"1 --container stash --column 0 --row 0",
       "Item 1 (Unknow item) is worn (Body): only items kept in the Inventory/Stash or the "
       "potion belt are moved. Nothing was written.\n"},
      {"0 --container cube --column 3 --row 0",
       "The item's place (column 3, row 0) is outside the Horadrim cube, which has 3 columns "
       "and 4 rows: move it inside and try again.\n"},
      {"5 --container stash --column 0 --row 0", "\"" + path + "\" has no item with ID 5.\n"},
  };
  for (const auto& c : refusals) {
    r = RunCli("move '" + path + "' " + c.arguments, dir);
    EXPECT_EQ(r.exitCode, 1) << c.arguments;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::ReadFile(path), moved) << c.arguments;
  }
  // A move needs its container named; without one the command line is refused.
  EXPECT_EQ(RunCli("move '" + path + "' 0 --column 1 --row 1", dir).exitCode, 2);
}

TEST_F(Cli, EditWritesTheOptionsGivenAndKeepsTheRest) {
  const std::string path = Character();
  // Carries on through the test: each edit's changes are added to it, so the second comparison
  // also proves that the first edit was kept.
  Bytes expected = test::ReadFile(path);
  Outcome r =
      RunCli("edit '" + path + "' 0 --rarity 'Rare item (yellow)' --socketed no --max 77", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "The item has been updated\n");
  // Three options are three fields. Comparing the whole file shows that the current durability,
  // the place and the other record were not touched.
  expected = test::WithBits(expected, record::kSocketed, 0, 14);
  expected = test::WithBits(expected, record::kQuality, 6, 14);
  expected = test::WithBits(expected, record::kMaxDurability, 77, 14);
  EXPECT_EQ(test::ReadFile(path), expected);
  // Here the rarity is given by its index instead of its name. 255 is the most that the durability
  // takes, and it is accepted above the maximum of 77.
  r = RunCli("edit '" + path + "' 0 --rarity 3 --identified no --current 255", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expected = test::WithBits(expected, record::kIdentified, 0, 14);
  expected = test::WithBits(expected, record::kQuality, 3, 14);
  expected = test::WithBits(expected, record::kCurrentDurability, 255, 14);
  EXPECT_EQ(test::ReadFile(path), expected);
  // Each option is tried with a value just outside or unknown. In the second case --max 3 is
  // valid, but the bad --current beside it has to stop the whole edit.
  const struct {
    std::string arguments, err;
    int exitCode;
  } refusals[] = {
      {"0 --max 256",
       "\"--max\" must hold a whole number from 0 to 255 (0 for indestructible), "
       "not \"256\"; nothing was saved.\n",
       1},
      {"0 --current -1 --max 3",
       "\"--current\" must hold a whole number from 0 to 255 (0 for "
       "indestructible), not \"-1\"; nothing was saved.\n",
       1},
      {"0 --rarity Legendary",
       "\"Legendary\" is no rarity: give one of the eight names of the "
       "list, or its index from 0 to 7.\n",
       1},
      {"0 --identified maybe", "", 2},
  };
  for (const auto& c : refusals) {
    r = RunCli("edit '" + path + "' " + c.arguments, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    // The wording is compared only for code 1; the usage error of the last case may say what it
    // likes.
    if (c.exitCode == 1) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(test::ReadFile(path), expected) << c.arguments;
  }
}

// A game save: a move to the item's own place and an edit to the values already there leave
// the file as it was, not even replaced by the same bytes; the Belt and "Cracked" are refused.
TEST_F(Cli, WritesOfWhatIsAlreadyThereLeaveAGameSaveUntouched) {
  const Bytes save = test::GameSave({test::kGameRecords27[4].bytes, test::kGameRecords27[1].bytes,
                                     test::kGameRecords27[6].bytes});
  const std::string path = dir.Path("Barbariana.d2s");
  test::WriteFile(path, save);
  // Its inode number is compared at the end. A write puts a new file in the old one's place, which
  // would show there even if the bytes were equal.
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The first, second and third cases ask for what the items already hold, with the rarity once as
  // a name and once as an index; they report success. The others are refused, and their empty out
  // also checks that nothing was announced.
  const struct {
    std::string arguments, out;
    int exitCode;
  } cases[] = {
      {"move '" + path + "' 0 --container stash --column 0 --row 0",
       "New item position has been saved\n", 0},
      {"edit '" + path + "' 1 --rarity Normal --identified yes --socketed no --max 12 --current 12",
       "The item has been updated\n", 0},
      {"edit '" + path + "' 2 --rarity 2", "The item has been updated\n", 0},
      // A javelin holds no durability: what its bits hold there is not one.
      {"edit '" + path + "' 2 --max 14", "", 1},
      {"move '" + path + "' 0 --container belt --column 0 --row 0", "", 1},
      {"edit '" + path + "' 1 --rarity Cracked", "", 1},
  };
  for (const auto& c : cases) {
    const Outcome r = RunCli(c.arguments, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    EXPECT_EQ(test::ReadFile(path), save) << c.arguments;
  }
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(RunCli("list '" + path + "'", dir).out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tScale Mail\tUnique item (gold)\tInventory/Stash\t180\t180\n"
            "1\tBuckler\tNormal\tRight hand\t12\t12\n"
            "2\tJavelin\tNormal\tLeft hand\tIndest.\tIndest.\n");
}

TEST_F(Cli, TransferCopiesTheItemListOverTheDestinations) {
  const std::string from = Character();
  const Bytes source = test::ReadFile(from);
  // The headers differ in length, 300 bytes here and 10 in the source, so copying the source whole
  // would not give the right file.
  Bytes target = test::MakeCharacter(300, 0, {}, Bytes(100, 0x42));
  const std::string to = dir.Path("Fresh.d2s");
  test::WriteFile(to, target);
  Outcome r = RunCli("transfer '" + from + "' '" + to + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Your character inventory has been copied with success !\n");
  // 302 is 300 and the two of "JM"; the source is taken from 12, likewise just past its own "JM".
  // The destination keeps its header and gets the source's count and everything after it.
  Bytes expected(target.begin(), target.begin() + 302);
  expected.insert(expected.end(), source.begin() + 12, source.end());
  // Where the copied part ends, the destination's own bytes go on to its end. It has to be the
  // longer file for this range to be valid, which its hundred extra bytes provide.
  expected.insert(expected.end(), target.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                  target.end());
  EXPECT_EQ(test::ReadFile(to), expected);
  EXPECT_EQ(test::ReadFile(from), source);

  r = RunCli("transfer '" + dir.Path("none.d2s") + "' '" + to + "'", dir);
  // A source that cannot be opened is reported before the destination is written.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error, check the character configuration and try again\n\nCannot open \"" +
                       dir.Path("none.d2s") + "\": No such file or directory.\n");
  EXPECT_EQ(test::ReadFile(to), expected);
}

// A full disk, made real: the child's file-size limit is 0. The signal the limit raises would
// end the program in the middle of its write; it ignores it, and reports the failed write.
TEST_F(Cli, AFailedWriteChangesNoFileAndExitsOne) {
  const std::string path = Character();
  const Bytes character = test::ReadFile(path);
  const std::string existing = dir.Path("kept.d2i");
  // The file to be replaced exists beforehand, so a write that emptied it first and failed
  // afterwards would be noticed.
  test::WriteFile(existing, {1, 2, 3});
  const struct {
    std::string arguments, err;
  } cases[] = {
      {"save --no-history '" + path + "'",
       "Your character was not saved. Cannot write \"" + path + "\": File too large.\n"},
      {"delete --no-history '" + path + "' 1",
       "Your character was not saved. Cannot write \"" + path + "\": File too large.\n"},
      {"extract --no-history --force '" + path + "' 0 '" + existing + "'",
       "Cannot write \"" + existing + "\": File too large.\n"},
      // The history keeps its version as names of the old file, which no size limit stops; the
      // character's own write fails, and the version is then seen as of a write that never
      // happened.
      {"save '" + path + "'",
       "Your character was not saved. Cannot write \"" + path + "\": File too large.\n"},
  };
  for (const auto& c : cases) {
    // The output arrives through pipes, which the limit does not touch, so the messages can still
    // be read in full.
    const Outcome r = RunCli(c.arguments, dir, {.prefix = "", .diskFull = true});
    EXPECT_EQ(r.exitCode, 1) << c.arguments;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test::ReadFile(path), character) << c.arguments;
    EXPECT_EQ(test::ReadFile(existing), (Bytes{1, 2, 3})) << c.arguments;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                          std::filesystem::directory_iterator{}),
            2);  // the character and the kept item file: no temporary file is left
  const Outcome listed = RunCli("history '" + path + "'", dir);
  // Skips the heading line and looks at how the first row begins: the version was numbered 1
  // although its write failed.
  EXPECT_EQ(listed.out.substr(listed.out.find('\n') + 1, 2), "1\t");
  EXPECT_NE(listed.out.find("\tnot written\tSave the character (2 items)\n"), std::string::npos)
      << listed.out;
  // A version marked as not written is nothing to undo, because the file never changed.
  EXPECT_EQ(RunCli("undo '" + path + "'", dir).err,
            "There is nothing to undo in \"" + path + "\".\n");
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure) {
  const std::string path = Character();
  // /dev/full can be opened like any file and then fails every write for want of space, so the
  // failure shows only if the tool checks its output.
  const Outcome r = RunCli("list '" + path + "' >/dev/full", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "The output could not be written.\n");
  // An item file shown to nowhere is a failure too: a script must not believe it read one.
  ASSERT_EQ(RunCli("extract '" + path + "' 0 '" + dir.Path("d.d2i") + "'", dir).exitCode, 0);
  // The first closes standard output altogether, so there is nothing to write to; the second opens
  // well and fails on writing.
  for (const char* nowhere : {" >&-", " >/dev/full"}) {
    const Outcome shown = RunCli("show '" + dir.Path("d.d2i") + "'" + nowhere, dir);
    EXPECT_EQ(shown.exitCode, 1) << nowhere;
    EXPECT_EQ(shown.err, "The output could not be written.\n") << nowhere;
  }
}

TEST_F(Cli, AnyFileNameTheSystemHoldsWorks) {
  // The bytes 0xFF and 0xFE occur nowhere in UTF-8, so this is a name that the file system takes
  // but that is no valid text.
  const std::string odd = dir.Path("\xFF\xFEodd.d2s");
  std::filesystem::rename(Character(), odd);
  const Outcome r = RunCli("list '" + odd + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The heading is 38 characters long, and five more reach into the first row, enough to see that
  // the item was read.
  EXPECT_EQ(r.out.substr(0, 43), "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n0\tDag");
  // JSON holds UTF-8 only: a path that is no UTF-8 is given with U+FFFD for each invalid byte.
  const Outcome json = RunCli("list --json '" + odd + "'", dir);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // Two invalid bytes give two replacement characters, each three bytes long in UTF-8.
  EXPECT_EQ(nlohmann::json::parse(json.out)["path"], dir.Path("\xEF\xBF\xBD\xEF\xBF\xBDodd.d2s"));
}

TEST_F(Cli, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = dir.Path("pipe.d2s");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO to read normally blocks until someone writes to it. If the tool did that,
  // timeout would end it after 10 seconds and the exit code would be 124 instead of 1.
  const Outcome r = RunCli("list '" + fifo + "'", dir, {.prefix = "exec timeout 10 "});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "Cannot open \"" + fifo + "\": it is a FIFO (named pipe), not a regular file.\n");
  const Outcome extract = RunCli("extract --force '" + Character() + "' 0 '" + fifo + "'", dir,
                                 {.prefix = "exec timeout 10 "});
  EXPECT_EQ(extract.exitCode, 1);
  // The file a write replaces is read first, to keep it in the history.
  EXPECT_EQ(extract.err,
            "Cannot open \"" + fifo + "\": it is a FIFO (named pipe), not a regular file.\n");
  // The extract was given --force, yet the FIFO must still be there and not have been replaced by
  // a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// Ten deletes at once on one file: each builds from the one version it read, so whichever
// land, the file is a whole list whose count byte matches its records.
// Eight edits at once on different items of one file, many times over: every edit that
// exits 0 is in the final file, and every other exits 1 saying the file changed meanwhile.
TEST_F(Cli, ParallelEditsNeverLoseAnEditThatSucceeded) {
  std::vector<Bytes> records;
  for (std::uint8_t i = 0; i < 8; ++i) records.push_back(test::MakeRecord({.filler = i}));
  const std::string path = dir.Path("Busy.d2s");
  int succeeded = 0, refused = 0;
  for (int round = 0; round < 15; ++round) {
    // Every round starts from the same file, so the default maximum of 30 marks an item that no
    // edit of this round has changed.
    test::WriteFile(path, test::MakeCharacter(10, 8, records));
    std::string script;
    for (int i = 0; i < 8; ++i) {
      const std::string log = dir.Path("edit" + std::to_string(i));
      // Each edit runs in a background subshell. Its log takes the error text first and then the
      // exit code as the last line, so the log of an edit that succeeded without waiting is just
      // "0".
      script += "('" + std::string(SATCHELRY_CLI) + "' edit '" + path + "' " + std::to_string(i) +
                " --max " + std::to_string(100 + i) + " >/dev/null 2>'" + log + "'; echo $? >>'" +
                log + "') & ";
    }
    // Without the wait the shell would return while edits were still running, and the list below
    // would be read too early.
    script += "wait";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const auto json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
    for (int i = 0; i < 8; ++i) {
      const std::string log = dir.Path("edit" + std::to_string(i));
      const Bytes bytes = test::ReadFile(log);
      std::string text(bytes.begin(), bytes.end());
      std::filesystem::remove(log);
      // An edit that found another one writing says first that it waits.
      const std::string waiting = "Another program is writing \"" + path +
                                  "\"; waiting for it to finish (at most 10 seconds).\n";
      // The notice about waiting can come before a success or a refusal, so it is taken off before
      // the two are told apart.
      if (text.starts_with(waiting)) text.erase(0, waiting.size());
      if (text == "0\n") {
        ++succeeded;
        // Item i was given the maximum 100 + i, a value of its own, so an edit that landed on
        // another item would show as well.
        EXPECT_EQ(json["items"][i]["dmax"], std::to_string(100 + i)) << "round " << round;
      } else {
        ++refused;
        EXPECT_EQ(text,
                  "\"" + path +
                      "\" has changed on disk since this editor last read or "
                      "wrote it (another program may have saved it). Nothing was written: open "
                      "the character again and make your changes there.\n1\n")
            << "round " << round;
        EXPECT_EQ(json["items"][i]["dmax"], "30") << "round " << round;
      }
    }
  }
  EXPECT_GE(succeeded, 15);  // at least the first of each round
  std::cout << "parallel edits: " << succeeded << " written, " << refused << " refused"
            << std::endl;
}

// Every writing command keeps the version it replaces: undo writes it back byte for byte,
// redo writes the command's result again, and an undo over a change made since is refused.
TEST_F(Cli, EveryWriteIsUndoneAndRedoneByteForByte) {
  const std::string other = dir.Path("Other.d2s");
  const std::string item = dir.Path("ring.d2i");
  const std::string out = dir.Path("out.d2i");
  // Each writing command with the name that the history should give it. The words in capitals
  // stand for paths that are put in by fill.
  const struct {
    std::string arguments, operation;
    bool itemFile;  // the command replaces `out`, not the character
  } cases[] = {
      {"move CHAR 0 --container inventory --column 4 --row 2",
       "Move item 0 (Dagger) to the Inventory, column 4, row 2", false},
      {"edit CHAR 0 --max 77 --identified no",
       "Edit the rarity, flags and durabilities of item 0 (Dagger)", false},
      {"delete CHAR 1", "Delete item 1 (Unknow item)", false},
      {"add CHAR ITEM --container stash --column 3 --row 1",
       "Add the item of \"ring.d2i\" to the Stash, column 3, row 1", false},
      {"transfer OTHER CHAR", "Transfer the items of \"Other.d2s\" over this character's", false},
      {"extract --force CHAR 0 OUT", "Extract item 0 (Dagger) over this item file", true},
  };
  // Puts the quoted paths in place of the words. Each word is searched for from the start until it
  // is no longer found, so a path must not contain one of the words itself, or the loop would not
  // end.
  const auto fill = [&](std::string text) {
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"CHAR", "'" + dir.Path("Paladin.d2s") + "'"},
          {"OTHER", "'" + other + "'"},
          {"ITEM", "'" + item + "'"},
          {"OUT", "'" + out + "'"}}) {
      for (std::size_t at; (at = text.find(word)) != std::string::npos;)
        text.replace(at, word.size(), value);
    }
    return text;
  };
  for (const auto& c : cases) {
    const std::string character = Character();
    test::WriteFile(
        other, test::MakeCharacter(30, 1, {test::MakeRecord({.typeWord = 281 << 4, .filler = 3})}));
    Bytes ring = test::MakeRecord({.typeWord = 281 << 4});
    ring.push_back(0x00);
    test::WriteFile(item, *ItemFileImage(ring, "Ring"));
    test::WriteFile(out, {1, 2, 3});
    // Forgets the versions of the case before, so that the version of this case has number 1,
    // which the check of the listing expects.
    std::filesystem::remove_all(state.Path("state"));
    // The extract replaces an item file, so there the history, undo and redo are asked for that
    // file and not for the character.
    const std::string path = c.itemFile ? out : character;
    const Bytes before = test::ReadFile(path);
    Outcome r = RunCli(fill(c.arguments), dir);
    ASSERT_EQ(r.exitCode, 0) << c.arguments << ": " << r.err;
    const Bytes after = test::ReadFile(path);
    // If the command left the file as it was, the undo and redo below would pass without having
    // done anything.
    ASSERT_NE(after, before) << c.arguments;

    r = RunCli("history '" + path + "'", dir);
    EXPECT_EQ(r.exitCode, 0);
    // The time between the two checked parts differs at each run, so only the start and the end of
    // the listing are compared.
    EXPECT_TRUE(r.out.starts_with("Version\tTime\tState\tOperation\n1\t")) << r.out;
    EXPECT_TRUE(r.out.ends_with(" UTC\tdone\t" + c.operation + "\n")) << r.out;
    r = RunCli("undo '" + path + "'", dir);
    EXPECT_EQ(r.exitCode, 0) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "Undone: " + c.operation + "\n");
    EXPECT_EQ(test::ReadFile(path), before) << c.arguments;
    r = RunCli("redo '" + path + "'", dir);
    EXPECT_EQ(r.exitCode, 0) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, "Redone: " + c.operation + "\n");
    EXPECT_EQ(test::ReadFile(path), after) << c.arguments;

    // One byte more than the redo left is enough: the file is no longer what the history last
    // wrote, and the undo would throw the other change away.
    Bytes theirs = after;
    theirs.push_back(0x42);  // the game saved it since
    test::WriteFile(path, theirs);
    r = RunCli("undo '" + path + "'", dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "\"" + path +
                  "\" changed since this editor wrote it (the game may have saved it); nothing "
                  "was undone.\n");
    EXPECT_EQ(test::ReadFile(path), theirs);
  }

  // Without the history a write keeps no version; restore brings back what version 1 replaced.
  const std::string character = Character();
  const Bytes original = test::ReadFile(character);
  std::filesystem::remove_all(state.Path("state"));
  ASSERT_EQ(RunCli("--no-history edit '" + character + "' 0 --max 60", dir).exitCode, 0);
  EXPECT_EQ(RunCli("history '" + character + "'", dir).out, "Version\tTime\tState\tOperation\n");
  EXPECT_EQ(RunCli("undo '" + character + "'", dir).err,
            "There is nothing to undo in \"" + character + "\".\n");
  // The state after the edit that kept no version. It is what the first recorded edit replaces, so
  // restoring version 1 must lead here and not to the original.
  const Bytes unkept = test::ReadFile(character);
  ASSERT_EQ(RunCli("edit '" + character + "' 0 --max 61", dir).exitCode, 0);
  ASSERT_EQ(RunCli("edit '" + character + "' 0 --max 62", dir).exitCode, 0);
  const Outcome restored = RunCli("restore '" + character + "' 1", dir);
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(
      restored.out,
      "Done: Restore version 1, from before \"Edit the rarity, flags and durabilities of item 0 "
      "(Dagger)\"\n");
  EXPECT_EQ(test::ReadFile(character), unkept);
  EXPECT_NE(unkept, original);
  const auto json = nlohmann::json::parse(RunCli("history --json '" + character + "'", dir).out);
  // Two edits and the restore itself, which is a write like any other. The newest comes first:
  // entry 0 is the restore with number 3, and entry 2 is version 1, whose earlier state is the
  // file that the restore brought back.
  ASSERT_EQ(json["versions"].size(), 3u);
  EXPECT_EQ(json["versions"][0]["number"], 3);
  EXPECT_EQ(json["versions"][0]["after_sha256"], Sha256Hex(unkept));
  EXPECT_EQ(json["versions"][2]["before_sha256"], Sha256Hex(unkept));
  EXPECT_EQ(json["versions"][2]["undone"], false);
  // Fewer versions kept: the oldest go.
  ASSERT_EQ(RunCli("--keep-versions 2 edit '" + character + "' 0 --max 63", dir).exitCode, 0);
  const Outcome kept = RunCli("history '" + character + "'", dir);
  // The heading and two rows make three line ends. The numbers go on with 4 and 3; they do not
  // start again when old versions go.
  EXPECT_EQ(std::count(kept.out.begin(), kept.out.end(), '\n'), 3) << kept.out;
  EXPECT_NE(kept.out.find("\n4\t"), std::string::npos) << kept.out;  // the edit
  EXPECT_NE(kept.out.find("\n3\t"), std::string::npos) << kept.out;  // the restore before it
}

// Writers at once: each version is kept under the lock its write holds, so every version
// replaces exactly what the one before it left, and the newest is what the file holds.
TEST_F(Cli, ParallelWritersKeepVersionsThatFollowOneAnother) {
  std::vector<Bytes> records;
  for (std::uint8_t i = 0; i < 8; ++i) records.push_back(test::MakeRecord({.filler = i}));
  const std::string path = dir.Path("Busy.d2s");
  test::WriteFile(path, test::MakeCharacter(10, 8, records));
  // Taken before any writer starts; the oldest version must have replaced exactly these bytes.
  std::string first = Sha256Hex(test::ReadFile(path));
  for (int round = 0; round < 5; ++round) {
    std::string script;
    for (int i = 0; i < 8; ++i) {
      // The tens digit is the round and the last one the item, so an edit never asks for a value
      // from an earlier round. An edit to a value already there would write nothing and keep no
      // version.
      script += "'" + std::string(SATCHELRY_CLI) + "' edit '" + path + "' " + std::to_string(i) +
                " --max " + std::to_string(10 * round + i) + " >/dev/null 2>&1 & ";
    }
    script += "wait";
    ASSERT_EQ(std::system(script.c_str()), 0);
  }
  const auto json = nlohmann::json::parse(RunCli("history --json '" + path + "'", dir).out);
  const auto& versions = json["versions"];
  // At least one edit of each of the five rounds finds the file unchanged and is written.
  ASSERT_GE(versions.size(), 5u);
  EXPECT_EQ(versions[0]["after_sha256"], Sha256Hex(test::ReadFile(path)));
  EXPECT_EQ(versions.back()["before_sha256"], first);
  for (std::size_t i = 0; i + 1 < versions.size(); ++i) {
    // Newest first and without gaps: of 12 versions, entry 0 has number 12 and the last has number
    // 1. A refused edit must not use up a number.
    EXPECT_EQ(versions[i]["number"], versions.size() - i);
    EXPECT_EQ(versions[i]["before_sha256"], versions[i + 1]["after_sha256"])
        << "version " << versions[i]["number"];
  }
  std::cout << "parallel writers: " << versions.size() << " versions, each replacing the one before"
            << std::endl;
}

// With neither an absolute HOME nor XDG_STATE_HOME, no history is made under the working
// folder or anywhere else: a write is refused, and --no-history writes.
TEST_F(Cli, WithoutAHomeNoHistoryIsMadeAndTheWriteIsRefused) {
  const std::string path = Character();
  const Bytes character = test::ReadFile(path);
  // One case has no HOME at all, the other a relative one, which would point below the working
  // folder.
  for (const char* home :
       {"env -u HOME -u XDG_STATE_HOME ", "env -u XDG_STATE_HOME HOME=relative "}) {
    // The tool is started inside the test's folder, so a history made under the working folder by
    // mistake would be counted as a second entry below.
    const Outcome r =
        RunCli("save '" + path + "'", dir, {.prefix = "cd '" + dir.Path("") + "' && " + home});
    EXPECT_EQ(r.exitCode, 1) << home;
    EXPECT_EQ(r.err,
              "Your character was not saved. The history has no folder: neither XDG_STATE_HOME nor "
              "HOME is "
              "an absolute path; nothing was written. Set HOME, or turn the history off.\n")
        << home;
    EXPECT_EQ(test::ReadFile(path), character);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                            std::filesystem::directory_iterator{}),
              1)
        << home;
  }
  // With the history off no folder is needed for it, and the same save goes through.
  const Outcome r =
      RunCli("--no-history save '" + path + "'", dir, {.prefix = "env -u HOME -u XDG_STATE_HOME "});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// What the exit code says is what happened to the file, whatever became of the output: a
// delete whose standard output is closed deletes one item and exits 0, and a save into a
// closed pipe is not killed by SIGPIPE.
TEST_F(Cli, TheExitCodeTellsWhatHappenedToTheFile) {
  const std::string path = Character();
  Outcome r = RunCli("delete '" + path + "' 0 >&-", dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err,
            "The outcome could not be printed: standard output cannot be written. The exit "
            "code tells it.\n");
  // Item 1 is left and has become ID 0, which is why the undo further down names an unknown item
  // as item 0.
  EXPECT_EQ(nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out)["count"], 1);
  // A new file in place that could not be made sure of: exit 3, and the message says so.
  const std::string preload = "LD_PRELOAD='" + std::string(FAIL_FOLDER_SYNC) + "' ";
  const std::string unsynced = "\"" + path +
                               "\" was replaced, but its folder could not be synced "
                               "(Input/output error), so the new file may not be on the disk yet.";
  // With the history on, its own version cannot be made sure of either: nothing is written.
  const Bytes kept = test::ReadFile(path);
  // The version is kept before the file is replaced, so its failure comes in time to stop the
  // write: code 1 and the old bytes.
  r = RunCli("edit '" + path + "' 0 --max 99", dir, {.prefix = preload});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("\"" + path +
                            "\" was not written: the version it would replace could not be kept in "
                            "its history. Cannot sync the folder \"" +
                            state.Path("state/satchelry/history/"),
                        0),
            0u)
      << r.err;
  EXPECT_EQ(test::ReadFile(path), kept);
  // With the history off the failure comes only after the new file is in place. The change has
  // happened but may not last, so the code is 3 and not 1.
  r = RunCli("--no-history edit '" + path + "' 0 --max 99", dir, {.prefix = preload});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, unsynced + "\n");
  // Confirms that the file behind exit code 3 does hold the new value.
  EXPECT_EQ(
      nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out)["items"][0]["dmax"],
      "99");
  r = RunCli("save --no-history '" + path + "'", dir, {.prefix = preload});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "Your character was written, but the write could not be confirmed: " + unsynced +
                       " Open the character again to see what it holds.\n");
  // An undo whose own note in the history cannot be synced leaves the file as it was: exit 1.
  ASSERT_EQ(RunCli("edit '" + path + "' 0 --max 55", dir).exitCode, 0);
  const Bytes edited = test::ReadFile(path);
  r = RunCli("undo '" + path + "'", dir, {.prefix = preload});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("Cannot sync the folder \"" + state.Path("state/satchelry/history/"), 0),
            0u)
      << r.err;
  EXPECT_EQ(test::ReadFile(path), edited);
  // The same undo without the failing sync: the attempt before it did not use up the version.
  r = RunCli("undo '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Undone: Edit the rarity, flags and durabilities of item 0 (Unknow item)\n");

  // The reader closes the pipe at once; bash reports the tool's own status.
  const std::string script = "bash -c \"'" + std::string(SATCHELRY_CLI) + "' save '" + path +
                             "' 2>/dev/null | (exec 0<&-; sleep 0.3); exit \\${PIPESTATUS[0]}\"";
  const int status = std::system(script.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  // A tool killed by SIGPIPE, signal 13, would be reported by bash as 128 + 13 = 141.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
  EXPECT_EQ(json["count"], 1);
  EXPECT_EQ(json["writable"], true);
}

// Saves killed at any moment: the character is always the old file or the new one, whole.
// A killed save leaves no temporary file but for the moment between naming its new file and
// the rename, and the next save of the character removes such a one.
TEST_F(Cli, ASaveKilledMidwayLeavesTheCharacterWholeAndNoTemporaryFileBehind) {
  const std::string path = dir.Path("Killed.d2s");
  // Eight megabytes after the list make each write last long enough for some of the kills to land
  // in the middle of it.
  const Bytes before =
      test::MakeCharacter(10, 1, {test::MakeRecord({})}, Bytes(8 * 1024 * 1024, 0x00));
  test::WriteFile(path, before);
  const std::string tool = SATCHELRY_CLI;
  // Counts what is in the character's folder, where a temporary file would stand; the history has
  // a folder of its own and is not counted.
  const auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.Root()),
                         std::filesystem::directory_iterator{});
  };
  for (int i = 0; i < 20; ++i) {
    // The pauses run from 0.00 to 0.09 seconds, each used twice, to spread the kills over the
    // whole save. The final true lets the script succeed when the tool had ended before the kill.
    const std::string script = "'" + tool + "' save '" + path + "' >/dev/null 2>&1 & sleep 0.0" +
                               std::to_string(i % 10) + "; kill -9 $! 2>/dev/null; wait; true";
    ASSERT_EQ(std::system(script.c_str()), 0);
    const auto json = nlohmann::json::parse(RunCli("list --json '" + path + "'", dir).out);
    // The list must read as whole after each kill, whichever of the two files is in place.
    ASSERT_EQ(json["count"], 1) << i;
    ASSERT_LE(entries(), 2) << i;  // the character, and at most the one temporary name
  }
  // This one is allowed to finish, and it also clears away a temporary file that the last kill may
  // have left.
  ASSERT_EQ(RunCli("save '" + path + "'", dir).exitCode, 0);
  EXPECT_EQ(entries(), 1);
}

TEST_F(Cli, ParallelDeletesNeverMixTwoVersions) {
  std::vector<Bytes> records;
  for (std::uint8_t i = 0; i < 12; ++i) records.push_back(test::MakeRecord({.filler = i}));
  const std::string path = dir.Path("Busy.d2s");
  test::WriteFile(path, test::MakeCharacter(10, 12, records));
  // IDs 0 to 9 all exist in the list of 12, but they are places in the list: once a delete has
  // landed, the same ID may name another item. The outcomes are therefore thrown away and only the
  // final file is judged.
  std::string script = "for i in 0 1 2 3 4 5 6 7 8 9; do '" + std::string(SATCHELRY_CLI) +
                       "' delete '" + path + "' $i >/dev/null 2>&1 & done; wait; true";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["writable"], true);
  EXPECT_EQ(json["count"], json["items"].size());
  // At least one of the ten deletes lands, which leaves 11 at most; if all of them do, 12 - 10 = 2
  // are left.
  EXPECT_LE(json["count"], 11);
  EXPECT_GE(json["count"], 2);
}

// A character another program holds locked: the tool says at once that it waits, gives up
// after --wait seconds (given before or after the command's words) and writes nothing.
TEST_F(Cli, AWaitForAnotherWriterIsSaidAndBounded) {
  const std::string path = Character();
  const Bytes before = test::ReadFile(path);
  // Holds the lock from here until Release below, so both commands meet a writer that does not
  // finish.
  test::LockHolder holder(path);
  const struct {
    std::string arguments, before;
  } cases[] = {{"--wait 0.5 edit '" + path + "' 0 --identified no", ""},
               {"delete '" + path + "' 1 --wait 0.5", "Your character was not saved. "}};
  // The second name is the sentence that delete puts before the reason; edit reports the reason
  // alone, so its entry is empty.
  for (const auto& [arguments, saying] : cases) {
    const Outcome r = RunCli(arguments, dir);
    EXPECT_EQ(r.exitCode, 1) << arguments;
    EXPECT_EQ(r.err, "Another program is writing \"" + path +
                         "\"; waiting for it to finish (at "
                         "most 0.5 seconds).\n" +
                         saying + "Cannot lock \"" + path +
                         "\": another "
                         "program is writing it and did not finish within 0.5 seconds; nothing was "
                         "written.\n")
        << arguments;
    EXPECT_EQ(test::ReadFile(path), before) << arguments;
  }
  holder.Release();
  // The edit that was refused above now goes through with the same short limit, so only the lock
  // had stood in its way.
  EXPECT_EQ(RunCli("--wait 0.5 edit '" + path + "' 0 --identified no", dir).exitCode, 0);
}

}  // namespace
}  // namespace satchelry
