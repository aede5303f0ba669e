// keyloomctl's readable profiles (.json), run as programs against a served
// keyloom-vkbd: what an export holds comes back after a reset, a hand edit
// changes only what it says, conversions to and from .kyl keep the keys and
// macros, and every refusal leaves the keyboard as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/profile_schema.h"
#include "support/vkbd_process.h"

namespace keyloom::cli {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;
using testing::RunResult;
using testing::VkbdProcess;

std::string FileText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class ReadableProfileBinary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kb_.Started()) << kb_.Error(); }

  RunResult Run(const std::vector<std::string>& args, int status = 0) {
    RunResult r = kb_.Keyloomctl(args);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(r.status, status) << "keyloomctl " << joined << "\nstdout: " << r.out << "\nstderr: " << r.err;
    return r;
  }
  fs::path File(const std::string& name) const { return kb_.Dir() / name; }
  void ExpectSchema(const fs::path& file) {
    std::string reason;
    EXPECT_TRUE(testing_support::MatchesProfileSchema(file, reason)) << file << ": " << reason;
  }

  // Keys and macros in two slots, lighting and a key colour in two slots, a
  // report rate; each slot's selected colour layout is on the keyboard, as
  // the lighting panel leaves it.
  void SetUpKeyboard() {
    Run({"macro", "add", "Hello", "--actions", "H down 10, H up 10"});
    Run({"macro", "add", "Bye", "--actions", "B down 20, B up 0, Y down 0, Y up 0", "--cycles", "3"});
    Run({"keys", "set", "A", "macro:Hello", "Caps Lock", "key:Left Ctrl", "Right Ctrl", "stop-macro"});
    Run({"keys", "set", "F12", "media:Mute", "Q", "macro:Bye", "W", "disabled", "--slot", "1"});
    for (const char* slot : {"2", "1", "0"}) {
      Run({"slot", slot});
      Run({"lighting", "layout", "0"});
    }
    Run({"lighting", "set", "--effect", "20", "--brightness", "3", "--colour", "123456"});
    Run({"lighting", "key", "A", "00ff00"});
    Run({"report-rate", "2"});
    Run({"slot", "1"});
    Run({"lighting", "set", "--effect", "20", "--speed", "1", "--direction", "255"});
    Run({"lighting", "key", "B", "0000ff"});
    Run({"slot", "0"});
  }

  VkbdProcess kb_;
};

TEST_F(ReadableProfileBinary, ExportResetImportRestoresEverySlot) {
  SetUpKeyboard();
  const std::string before = kb_.Ctl({"dump", "--json"}).out;

  const fs::path file = File("keyboard.json");
  Run({"profile", "export", file.string()});
  ExpectSchema(file);
  const std::string text = FileText(file);
  for (const char* part : {"\"A\": \"macro:Hello\"", "\"Caps Lock\": \"key:Left Ctrl\"", "\"F12\": \"media:Mute\"",
                           "\"report_rate\": 2", "\"A\": \"#00ff00\"", "\"B\": \"#0000ff\"", "\"colour\": \"#123456\"",
                           "\"actions\": \"B down 20, B up 0, Y down 0, Y up 0\"", "\"cycles\": 3"})
    EXPECT_NE(text.find(part), std::string::npos) << part;

  ASSERT_EQ(kb_.Ctl({"reset"}).status, 0);
  ASSERT_NE(kb_.Ctl({"dump", "--json"}).out, before);
  const RunResult imported = Run({"profile", "import", file.string()});
  EXPECT_NE(imported.out.find("Restored"), std::string::npos) << imported.out;
  EXPECT_EQ(kb_.Ctl({"dump", "--json"}).out, before)
      << "key maps, macro memory, lighting, key colours and the active slot as before";

  // What validate and export --json say.
  const RunResult valid = Run({"profile", "validate", file.string(), "--json"});
  EXPECT_NE(valid.out.find("\"valid\": true"), std::string::npos) << valid.out;
  EXPECT_NE(valid.out.find("\"macros\": 2"), std::string::npos) << valid.out;
}

TEST_F(ReadableProfileBinary, AHandEditTakesEffectOnThatKeyAlone) {
  SetUpKeyboard();
  const fs::path file = File("edit.json");
  Run({"profile", "export", file.string()});
  const JsonValue before = kb_.Dump();
  std::string text = FileText(file);
  const std::string from = "\"A\": \"macro:Hello\"";
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, from.size(), "\"A\": \"key:C\"");
  std::ofstream(file, std::ios::trunc) << text;

  Run({"profile", "import", file.string()});
  const JsonValue after = kb_.Dump();
  const auto layer_before = testing::HexBytes(before["layers"][0].string);
  const auto layer_after = testing::HexBytes(after["layers"][0].string);
  ASSERT_EQ(layer_before.size(), layer_after.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < layer_before.size(); ++i)
    if (layer_before[i] != layer_after[i]) changed.push_back(i);
  EXPECT_FALSE(changed.empty());
  EXPECT_LE(changed.size(), 3u) << "one key's triple";
  for (const char* part : {"lighting", "key_colours", "macro_area", "config", "active_slot"})
    EXPECT_EQ(before[part].string, after[part].string) << part;
  for (std::size_t slot : {1u, 2u}) EXPECT_EQ(before["layers"][slot].string, after["layers"][slot].string);
  const RunResult keys = Run({"keys", "--json"});
  EXPECT_NE(keys.out.find("\"action\": \"key:0x02E\""), std::string::npos) << keys.out;
}

TEST_F(ReadableProfileBinary, KylToJsonToKylKeepsKeyMapsAndMacros) {
  SetUpKeyboard();
  const fs::path kyl = File("original.kyl");
  const fs::path json = File("converted.json");
  const fs::path back = File("back.kyl");
  Run({"profile", "export", kyl.string()});
  const RunResult to_json = Run({"profile", "convert", kyl.string(), json.string()});
  ExpectSchema(json);
  const std::string text = FileText(json);
  EXPECT_EQ(text.find("\"lighting\""), std::string::npos) << "a .kyl has no lighting";
  EXPECT_NE(text.find("\"report_rate\": 2"), std::string::npos);
  Run({"profile", "convert", json.string(), back.string()});
  Run({"profile", "validate", back.string()});

  ASSERT_EQ(kb_.Ctl({"reset"}).status, 0);
  Run({"profile", "import", kyl.string()});
  const JsonValue from_original = kb_.Dump();
  ASSERT_EQ(kb_.Ctl({"reset"}).status, 0);
  Run({"profile", "import", back.string()});
  const JsonValue from_converted = kb_.Dump();
  for (std::size_t slot = 0; slot < 3; ++slot)
    EXPECT_EQ(from_original["layers"][slot].string, from_converted["layers"][slot].string) << "slot " << slot;
  EXPECT_EQ(from_original["macro_area"].string, from_converted["macro_area"].string);
  EXPECT_EQ(from_original["lighting"].string, from_converted["lighting"].string);

  // Both directions need no keyboard, and a .json imports as the .kyl did.
  ASSERT_EQ(kb_.Ctl({"reset"}).status, 0);
  Run({"profile", "import", json.string()});
  for (std::size_t slot = 0; slot < 3; ++slot)
    EXPECT_EQ(kb_.Dump()["layers"][slot].string, from_original["layers"][slot].string) << "slot " << slot;

  Run({"profile", "convert", kyl.string(), File("other.kyl").string()}, 2);
  Run({"profile", "convert", json.string()}, 2);
  const RunResult missing = Run({"profile", "convert", File("none.kyl").string(), File("x.json").string()}, 1);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
}

TEST_F(ReadableProfileBinary, RefusalsNameTheSpotAndLeaveTheKeyboardAlone) {
  Run({"macro", "add", "Hello", "--actions", "H down 10, H up 10"});
  const fs::path good = File("good.json");
  Run({"profile", "export", good.string()});
  const std::string text = FileText(good);
  const std::string before = kb_.Ctl({"dump", "--json"}).out;

  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const std::size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  std::string long_actions;
  for (int i = 0; i < 4001; ++i) long_actions += std::string(i ? ", " : "") + "A down 0";
  struct Case {
    const char* name;
    std::string text;
    std::string says;
  };
  const Case cases[] = {
      {"truncated", text.substr(0, text.size() / 2), "the file ends early"},
      {"wrong type", replaced("\"report_rate\": 0", "\"report_rate\": \"fast\""),
       "slots[0].report_rate: expected a whole number 0..3, found a string"},
      {"unknown key", replaced("\"keys\": {}", "\"keys\": {\"Nonexistent Key\": \"key:A\"}"),
       "slots[0].keys.\"Nonexistent Key\": no such key"},
      {"macro too long", replaced("H down 10, H up 10", long_actions), "macros[0].actions: a macro holds at most 4000"},
      {"deep nesting", std::string(200000, '['), "nested deeper than 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = File("bad.json");
    std::ofstream(file, std::ios::trunc | std::ios::binary) << c.text;
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Run({"profile", "import", file.string()}, 1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.err.rfind("keyloomctl: " + file.string() + ":", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // file:LINE:COLUMN: before the path or the reason.
    const std::string rest = r.err.substr(std::string("keyloomctl: ").size() + file.string().size());
    EXPECT_TRUE(rest.size() > 4 && rest[0] == ':' && std::isdigit(static_cast<unsigned char>(rest[1]))) << r.err;
    Run({"profile", "validate", file.string()}, 1);
    std::cout << "[ measured ] " << c.name << ": refused in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  }

  // A 300 MB file (sparse) is refused by its size, before it is read.
  const fs::path huge = File("huge.json");
  { std::ofstream(huge) << "{"; }
  fs::resize_file(huge, 300u * 1024 * 1024);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = Run({"profile", "import", huge.string()}, 1);
  std::cout << "[ measured ] 300 MB file: refused in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
            << " ms\n";
  EXPECT_NE(r.err.find(huge.string() + ": larger than 16 MiB"), std::string::npos) << r.err;
  const RunResult json = Run({"profile", "import", huge.string(), "--json"}, 1);
  EXPECT_NE(json.out.find("\"valid\": false"), std::string::npos) << json.out;

  EXPECT_EQ(kb_.Ctl({"dump", "--json"}).out, before) << "a refused import writes nothing";
}

}  // namespace
}  // namespace keyloom::cli
