// Runs the built satchelry-cli and checks its output, exit code and files.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "items/itemfile.h"
#include "support/fixtures.h"

namespace satchelry {
namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

Outcome RunCli(const std::string& arguments, const test::TempDir& dir) {
  const std::string errPath = dir.Path("stderr.txt");
  const std::string command =
      std::string("'") + SATCHELRY_CLI + "' " + arguments + " 2>'" + errPath + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "", "popen failed"};
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  const Bytes err = test::ReadFile(errPath);
  return {WEXITSTATUS(status), out, std::string(err.begin(), err.end())};
}

class Cli : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string Character() {
    const std::string path = dir.Path("Paladin.d2s");
    test::WriteFile(path, test::MakeCharacter(
                              10, 2,
                              {test::MakeRecord({.identified = 0x10, .socketed = 0x08,
                                                 .location = 0x00, .typeWord = 0x0270,
                                                 .quality = 0x0E, .currentDurability = 0,
                                                 .maxDurability = 40, .position = 0xC2,
                                                 .containerWord = 0x0023}),
                               test::MakeRecord({.identified = 0x00, .socketed = 0x05,
                                                 .location = 0x1C, .typeWord = 0x2000,
                                                 .quality = 0x20, .containerWord = 0x07F9})}));
    return path;
  }
};

TEST_F(Cli, ListPrintsTheItemTable) {
  const std::string path = Character();
  const Outcome r = RunCli("list '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n"
            "0\tDagger\tUnique item (gold)\tInventory/Stash\t40\tIndest.\n"
            "1\tUnknow item\t\tBody\t30\t20\n");
}

TEST_F(Cli, ListJsonDescribesEveryRecord) {
  const std::string path = Character();
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto expected = nlohmann::json::parse(R"j({
    "path": ")j" + path + R"j(", "list_offset": 12, "count": 2, "writable": true,
    "items": [
      {"id": 0, "base": "Dagger", "style": "Unique item (gold)", "location": "Inventory/Stash",
       "dmax": "40", "dact": "Indest.", "offset": 14, "container": "Stash", "row": 3,
       "column": 1, "identified": true, "socketed": true},
      {"id": 1, "base": "Unknow item", "style": "", "location": "Body", "dmax": "30",
       "dact": "20", "offset": 41, "container": "Belt", "row": 0, "column": 0,
       "identified": false, "socketed": null}
    ]})j");
  EXPECT_EQ(nlohmann::json::parse(r.out), expected);
}

TEST_F(Cli, ListOfACutListWarnsAndShowsMissingFieldsAsNull) {
  Bytes image = test::MakeCharacter(0, 2, {test::MakeRecord({}), test::MakeRecord({})});
  image.resize(4 + 27 + 10);  // the second record stops before its quality byte
  const std::string path = dir.Path("Cut.d2s");
  test::WriteFile(path, image);
  const Outcome r = RunCli("list --json '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "\"" + path + "\" can be viewed but not changed: item 1 (at offset 31) lies "
                   "past the end of the file. Its items are not the fixed 27-byte records this "
                   "editor rewrites, so changing it would corrupt it.\n");
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["writable"], false);
  const auto& cut = json["items"][1];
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
  const Bytes source(character.begin() + 14, character.begin() + 14 + 28);
  EXPECT_EQ(test::ReadFile(out), *ItemFileImage(source, "Dagger"));

  r = RunCli("extract '" + path + "' 0 '" + out + "' --name 'Bl\xC3\xA9'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(test::ReadFile(out), *ItemFileImage(source, "Bl\xC3\xA9"));

  r = RunCli("show '" + out + "'", dir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ID\tItem base\tStyle\tLocation\tDMAX\tDACT\tName\n"
                   "0\tDagger\tUnique item (gold)\tInventory/Stash\t40\tIndest.\tBl\xC3\xA9\n");
  r = RunCli("show --json '" + out + "'", dir);
  const auto json = nlohmann::json::parse(r.out);
  EXPECT_EQ(json["name"], "Bl\xC3\xA9");
  EXPECT_EQ(json["offset"], 0);
  EXPECT_EQ(json["container"], "Stash");
  EXPECT_EQ(json["row"], 3);
}

TEST_F(Cli, ExtractRefusalsWriteNothing) {
  const std::string path = Character();
  const std::string out = dir.Path("x.d2i");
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
  };
  for (const auto& c : cases) {
    const Outcome r = RunCli(c.arguments, dir);
    EXPECT_EQ(r.exitCode, 1) << c.arguments;
    EXPECT_EQ(r.err, c.err) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
  }
}

TEST_F(Cli, DeleteAndSaveRewriteTheList) {
  const std::string path = Character();
  const Bytes before = test::ReadFile(path);
  Outcome r = RunCli("delete '" + path + "' 0", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Your character has been recompiled with success !\n");
  Bytes expected(before.begin(), before.begin() + 14);
  expected[12] = 1;
  expected.insert(expected.end(), before.begin() + 41, before.begin() + 68);
  for (std::uint8_t b : {0x4A, 0x4D, 0x00, 0x00, 0x4A, 0x4D}) expected.push_back(b);
  expected.resize(before.size() + 6, 0x00);
  EXPECT_EQ(test::ReadFile(path), expected);

  r = RunCli("save '" + path + "'", dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes again = test::ReadFile(path);
  EXPECT_EQ(again.size(), expected.size() + 6);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 41), Bytes(expected.begin(), expected.begin() + 41));

  // An unknown or repeated ID refuses the whole command.
  for (const char* ids : {"9", "0 0"}) {
    r = RunCli("delete '" + path + "' " + ids, dir);
    EXPECT_EQ(r.exitCode, 1) << ids;
    EXPECT_EQ(r.err, "\"" + path + "\" has no item with ID " + (ids[0] == '9' ? "9" : "0") + ".\n");
    EXPECT_EQ(test::ReadFile(path), again) << ids;
  }
}

TEST_F(Cli, SaveRefusesACharacterItCannotRewrite) {
  Bytes image = test::MakeCharacter(0, 2, {test::MakeRecord({}), test::MakeRecord({})});
  image[4 + 27] = 0x00;
  const std::string path = dir.Path("Foreign.d2s");
  test::WriteFile(path, image);
  const Outcome r = RunCli("save '" + path + "'", dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Your character was not saved. \"" + path + "\" can be viewed but not changed"),
            std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(path), image);
}

TEST_F(Cli, FailuresAndUsageErrorsHaveTheirExitCodes) {
  const std::string missing = dir.Path("none.d2s");
  const struct {
    std::string arguments;
    int exitCode;
    std::string err;
  } cases[] = {
      {"list '" + missing + "'", 1, "Cannot open \"" + missing + "\": No such file or directory.\n"},
      {"list", 2, ""},
      {"frobnicate x", 2, ""},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    const Outcome r = RunCli(c.arguments, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.arguments;
    }
    if (c.exitCode == 2) {
      EXPECT_FALSE(r.err.empty()) << c.arguments;
    }
  }
}

}  // namespace
}  // namespace satchelry
