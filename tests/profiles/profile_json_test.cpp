// The readable profile format: what the writer makes of a profile reads back
// as the same profile and passes the published schema; what the reader
// refuses it refuses with the line, column and JSON path, on any bytes.
#include "profiles/profile_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "i18n/texts.h"
#include "keys/key_catalogue.h"
#include "lighting/key_colour_editor.h"
#include "platform/test_dir.h"
#include "platform/text.h"
#include "support/profile_schema.h"

namespace keyloom::profiles {
namespace {

namespace fs = std::filesystem;
using keys::KeyKind;

class ProfileJson : public ::testing::Test {
 protected:
  i18n::ScopedLanguageFileDir language_dir_{fs::path(KEYLOOM_SOURCE_DIR) / "res"};
  keys::KeyWords words_;
  keyloom::testing::TempDir dir_;

  static keys::MacroRecord Macro(std::u16string name, std::uint8_t cycles, std::vector<keys::MacroAction> actions,
                                 std::uint16_t id) {
    keys::MacroRecord m;
    m.name = std::move(name);
    m.cycles = cycles;
    m.actions = std::move(actions);
    m.id = id;
    return m;
  }

  // A profile with every kind of value the format holds.
  JsonProfile Full() {
    JsonProfile p;
    p.model = "0c45:7672";
    p.active_slot = 1;
    p.macros.push_back(Macro(u"Hello", 3, {{7, 0x023, keys::kPress}, {100000, 0x023, keys::kRelease}}, 1));
    p.macros.push_back(Macro(u"Grüße, \"quoted\"", 1, {{10, 0x01D, keys::kPress}, {0, 0x01D, keys::kRelease}}, 2));
    for (JsonSlot& s : p.slots) s.keys = FactoryAssignmentTable();
    auto set = [&](int slot, int record, KeyKind kind, std::uint32_t value, std::uint8_t cycles = 1) {
      p.slots[std::size_t(slot)].keys[std::size_t(record)] = keys::MakeAssignment(record, kind, value, cycles);
    };
    set(0, 0x1E, KeyKind::SingleKey, 0x030);                    // A -> B
    set(0, 0x3A, KeyKind::SingleKey, 0x01D);                    // Caps Lock -> Left Ctrl
    set(0, 0x58, KeyKind::Macro, 1, 3);                         // F12 -> Hello
    set(0, 0x10, KeyKind::Media, 8);                            // Q -> a media function
    set(0, 0x11, KeyKind::Function, 3);
    set(0, 0x12, KeyKind::Disabled, 0);
    set(0, 0x13, KeyKind::StopMacro, 0);
    set(0, keys::GKeyRecordIndex(0, 0), KeyKind::Macro, 2, 1);  // G1
    set(0, keys::GKeyRecordIndex(8, 1), KeyKind::Disabled, 0);  // G9 of the second bank
    set(1, 0x14, KeyKind::LaunchProgram, 0);
    p.slots[1].strings[0x14] = u"/usr/bin/xterm";
    set(1, 0x15, KeyKind::TextBlock, 0);
    p.slots[1].strings[0x15] = u"line one, \"two\"";
    for (std::size_t s = 0; s < 2; ++s) {
      JsonSlot& slot = p.slots[s];
      slot.report_rate = std::uint8_t(s + 1);
      slot.lighting = {{0, 20}, {1, 5}, {2, 4}, {3, 255}, {4, 0}, {5, 0x12}, {6, 0x34}, {7, 0x56}, {17, 2},
                       {18, 1}, {19, 1}, {25, 1}, {26, 2}, {27, 3}, {28, 1}, {30, 4}, {31, 5}, {32, 6}, {33, 0}};
      for (const int position : JsonColourPositions())
        slot.key_colours[position] = lighting::MakeColour(std::uint8_t(position), std::uint8_t(s), 7);
      slot.selected_layout = 4;
      for (int n = 0; n < lighting::kLayoutCount; ++n) {
        JsonLayout layout;
        layout.name = u"Layout " + text::FromUtf8(std::to_string(n));
        layout.tool = n % 2;
        layout.base_colour = lighting::MakeColour(1, 2, std::uint8_t(n));
        layout.painting_colour = lighting::MakeColour(9, 8, 7);
        for (const int position : JsonColourPositions())
          layout.keys[position] = position % 3 ? lighting::LayoutKey{lighting::MakeColour(3, 4, 5), 0}
                                               : lighting::LayoutKey{layout.base_colour, 1};
        slot.layouts.push_back(layout);
      }
    }
    return p;
  }

  std::string Format(const JsonProfile& p) {
    std::string text, reason;
    EXPECT_TRUE(FormatJsonProfile(p, words_, text, reason)) << reason;
    return text;
  }
};

void ExpectSameProfile(const JsonProfile& a, const JsonProfile& b) {
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.active_slot, b.active_slot);
  ASSERT_EQ(a.macros.size(), b.macros.size());
  for (std::size_t i = 0; i < a.macros.size(); ++i) {
    EXPECT_EQ(a.macros[i].name, b.macros[i].name);
    EXPECT_EQ(a.macros[i].cycles, b.macros[i].cycles);
    EXPECT_EQ(a.macros[i].actions, b.macros[i].actions) << "macro " << i;
    EXPECT_EQ(a.macros[i].id, b.macros[i].id);
  }
  for (std::size_t s = 0; s < a.slots.size(); ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    for (std::size_t r = 0; r < a.slots[s].keys.size(); ++r)
      EXPECT_EQ(a.slots[s].keys[r], b.slots[s].keys[r]) << "record " << r;
    EXPECT_EQ(a.slots[s].strings, b.slots[s].strings);
    EXPECT_EQ(a.slots[s].report_rate, b.slots[s].report_rate);
    EXPECT_EQ(a.slots[s].lighting, b.slots[s].lighting);
    EXPECT_EQ(a.slots[s].key_colours, b.slots[s].key_colours);
    EXPECT_EQ(a.slots[s].selected_layout, b.slots[s].selected_layout);
    ASSERT_EQ(a.slots[s].layouts.size(), b.slots[s].layouts.size());
    for (std::size_t n = 0; n < a.slots[s].layouts.size(); ++n) {
      const JsonLayout& x = a.slots[s].layouts[n];
      const JsonLayout& y = b.slots[s].layouts[n];
      EXPECT_EQ(x.name, y.name);
      EXPECT_EQ(x.tool, y.tool);
      EXPECT_EQ(x.base_colour, y.base_colour);
      EXPECT_EQ(x.painting_colour, y.painting_colour);
      ASSERT_EQ(x.keys.size(), y.keys.size());
      for (const auto& [position, key] : x.keys) {
        EXPECT_EQ(key.colour, y.keys.at(position).colour) << "layout " << n << " position " << position;
        EXPECT_EQ(key.base_flag, y.keys.at(position).base_flag);
      }
    }
  }
}

TEST_F(ProfileJson, WhatIsWrittenReadsBackAndPassesTheSchema) {
  const JsonProfile written = Full();
  const std::string text = Format(written);
  JsonProfile read;
  JsonProfileError error;
  ASSERT_TRUE(ParseJsonProfile(text, words_, read, error)) << error.Text("written.json") << "\n" << text;
  ExpectSameProfile(written, read);
  EXPECT_EQ(Format(read), text) << "a second write gives the same text";

  // Readable names and the action words of keys set.
  for (const char* line : {R"("A": "key:B")", R"("Caps Lock": "key:Left Ctrl")", R"("F12": "macro:Hello")",
                           R"("G1": "macro:Grüße, \"quoted\"")", R"("G9 bank 2": "disabled")",
                           R"("actions": "H down 7, H up 100000")", R"("colour": "#123456")",
                           R"("effect17_colour": "green")", R"("trigger": "grid")",
                           R"("T": "program:/usr/bin/xterm")", R"("Y": "text:line one, \"two\"")"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  const fs::path file = dir_.path() / "full.json";
  std::ofstream(file) << text;
  std::string schema_reason;
  EXPECT_TRUE(testing_support::MatchesProfileSchema(file, schema_reason)) << schema_reason;

  // An empty profile (what a .kyl without lighting converts to) too.
  JsonProfile empty;
  for (JsonSlot& s : empty.slots) s.keys = FactoryAssignmentTable();
  const fs::path empty_file = dir_.path() / "empty.json";
  std::ofstream(empty_file) << Format(empty);
  EXPECT_TRUE(testing_support::MatchesProfileSchema(empty_file, schema_reason)) << schema_reason;
}

TEST_F(ProfileJson, KeysOfTheFactoryMapAreLeftOutAndSpellingsAreTheKeysSetOnes) {
  JsonProfile p;
  for (JsonSlot& s : p.slots) s.keys = FactoryAssignmentTable();
  std::string text = Format(p);
  EXPECT_NE(text.find("\"keys\": {}"), std::string::npos) << text;

  // Names in any case, key codes and skin names read as keys set reads them.
  const std::string hand = R"({"format": "keyloom-profile", "version": 1, "macros": [],
    "slots": [{"keys": {"a": "KEY:b", "0x030": "media:Mute", "KEY_02E": "Disabled", "caps lock": "function:10"}},
              {"keys": {}}, {"keys": {}}]})";
  JsonProfile read;
  JsonProfileError error;
  ASSERT_TRUE(ParseJsonProfile(hand, words_, read, error)) << error.Text("hand.json");
  EXPECT_EQ(read.slots[0].keys[0x1E], keys::MakeAssignment(0x1E, KeyKind::SingleKey, 0x030));
  EXPECT_EQ(read.slots[0].keys[0x30].kind, std::uint16_t(KeyKind::Media));
  EXPECT_EQ(read.slots[0].keys[0x2E].kind, std::uint16_t(KeyKind::Disabled));
  EXPECT_EQ(read.slots[0].keys[0x3A], keys::MakeAssignment(0x3A, KeyKind::Function, 10));
  EXPECT_FALSE(read.slots[0].report_rate) << "what the file leaves out the keyboard keeps";
  EXPECT_TRUE(read.slots[0].lighting.empty());
}

TEST_F(ProfileJson, RefusalsNameTheLineColumnAndPath) {
  const std::string head = "{\"format\": \"keyloom-profile\", \"version\": 1, \"macros\": [],\n";
  const std::string tail = "{\"keys\": {}}, {\"keys\": {}}]}";
  const std::string slots = " \"slots\": [";
  struct Case {
    const char* name;
    std::string text;
    std::string where;  // "line:column: path"
    const char* says;
  };
  const std::string long_macro = [] {
    std::string actions;
    for (int i = 0; i < 4001; ++i) actions += std::string(i ? ", " : "") + "A down 0";
    return actions;
  }();
  const Case cases[] = {
      {"truncated", head + slots + "{\"keys\": {\"A\": \"key:B\"", "2:34", "ends early"},
      {"not JSON", "keyloom", "1:1", "syntax error"},
      {"wrong type", head + slots + "{\"keys\": {}, \"report_rate\": \"fast\"}, " + tail,
       "2:25: slots[0].report_rate", "expected a whole number 0..3, found a string"},
      {"unknown key", head + slots + "{\"keys\": {}}, {\"keys\": {\n        \"Nonexistent Key\": \"key:A\"}}, {\"keys\": {}}]}",
       "3:9: slots[1].keys.\"Nonexistent Key\"", "no such key"},
      {"unknown action key", head + slots + "{\"keys\": {\"A\": \"key:Nonexistent\"}}, " + tail,
       "2:22: slots[0].keys.A", "no key 'Nonexistent' to send"},
      {"unknown macro", head + slots + "{\"keys\": {\"A\": \"macro:Nope\"}}, " + tail, "2:22: slots[0].keys.A",
       "no macro named 'Nope'"},
      {"macro too long",
       "{\"format\": \"keyloom-profile\", \"version\": 1, \"slots\": [{\"keys\": {}}, " + tail.substr(0, tail.size() - 1) +
           ",\n \"macros\": [{\"name\": \"Long\", \"actions\": \"" + long_macro + "\"}]}",
       "2:30: macros[0].actions", "at most 4000 actions"},
      {"unknown field", head + slots + "{\"keys\": {}, \"colour\": \"#ffffff\"}, " + tail, "2:25: slots[0].colour",
       "unknown field"},
      {"two slots", head + slots + "{\"keys\": {}}, {\"keys\": {}}]}", "2:2: slots", "holds 2 slots"},
      {"bad colour", head + slots + "{\"keys\": {}, \"key_colours\": {\"A\": \"red\"}}, " + tail,
       "2:41: slots[0].key_colours.A", "not a colour"},
      {"name given twice", head + slots + "{\"keys\": {\"A\": \"disabled\", \"A\": \"disabled\"}}, " + tail,
       "2:39: slots[0].keys.A", "given twice"},
      {"key given twice", head + slots + "{\"keys\": {\"A\": \"disabled\", \"KEY_01E\": \"disabled\"}}, " + tail,
       "2:39: slots[0].keys.KEY_01E", "the same key is given twice"},
      {"other format", "{\"format\": \"other\", \"version\": 1, \"slots\": [], \"macros\": []}", "1:2: format",
       "not a Keyloom profile"},
      {"later version", "{\"format\": \"keyloom-profile\", \"version\": 2, \"slots\": [], \"macros\": []}",
       "1:31: version", "version 2"},
      {"missing keys", head + slots + "{}, " + tail, "2:12: slots[0]", "\"keys\" is missing"},
      {"a fraction", head + slots + "{\"keys\": {}, \"report_rate\": 1.5}, " + tail, "2:25: slots[0].report_rate",
       "found a number with a fraction"},
      {"invalid UTF-8", head + slots + "{\"keys\": {\"A\": \"key:\xff\"}}, " + tail, "2:", "syntax error"},
      {"deep nesting", std::string(200000, '['), "1:65", "nested deeper than 64"},
      {"nul byte", std::string("{\"format\"\0", 10), "1:", "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonProfile read;
    JsonProfileError error;
    ASSERT_FALSE(ParseJsonProfile(c.text, words_, read, error));
    const std::string text = error.Text("x.json");
    EXPECT_EQ(text.rfind("x.json:" + c.where, 0), 0u) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_TRUE(read.macros.empty()) << "a refused file gives nothing";
  }
}

TEST_F(ProfileJson, MoreThanTheKeyboardHoldsIsRefused) {
  std::string macros;
  for (int i = 0; i <= keys::kMaxMacros; ++i)
    macros += std::string(i ? ", " : "") + "{\"name\": \"M" + std::to_string(i) + "\", \"actions\": \"\"}";
  const std::string too_many = "{\"format\": \"keyloom-profile\", \"version\": 1, \"slots\": [{\"keys\": {}}, "
                               "{\"keys\": {}}, {\"keys\": {}}], \"macros\": [" + macros + "]}";
  JsonProfile read;
  JsonProfileError error;
  ASSERT_FALSE(ParseJsonProfile(too_many, words_, read, error));
  EXPECT_EQ(error.path, "macros");
  EXPECT_NE(error.message.find("at most 100"), std::string::npos) << error.message;

  const std::string long_name = "{\"format\": \"keyloom-profile\", \"version\": 1, \"slots\": [{\"keys\": {}}, "
                                "{\"keys\": {}}, {\"keys\": {}}], \"macros\": [{\"name\": \"" +
                                std::string(250, 'x') + "\", \"actions\": \"\"}]}";
  ASSERT_FALSE(ParseJsonProfile(long_name, words_, read, error));
  EXPECT_EQ(error.path, "macros[0].name");

  // A flat array of many values stops at the bound, not at the end of memory.
  std::string wide = "[";
  for (int i = 0; i < 200000; ++i) wide += i ? ",0" : "0";
  ASSERT_FALSE(ParseJsonProfile(wide + "]", words_, read, error));
  EXPECT_NE(error.message.find("more"), std::string::npos) << error.message;
}

TEST_F(ProfileJson, FilesOverTheLimitOrNotFilesAreRefusedBeforeReading) {
  const fs::path sparse = dir_.path() / "huge.json";
  { std::ofstream(sparse) << "{"; }
  fs::resize_file(sparse, 300u * 1024 * 1024);
  JsonProfile read;
  JsonProfileError error;
  ASSERT_FALSE(ReadJsonProfileFile(sparse, words_, read, error));
  EXPECT_NE(error.Text(sparse).find("larger than 16 MiB"), std::string::npos) << error.Text(sparse);

  ASSERT_FALSE(ReadJsonProfileFile(dir_.path(), words_, read, error));
  EXPECT_EQ(error.message, "is not a file");
  ASSERT_FALSE(ReadJsonProfileFile(dir_.path() / "none.json", words_, read, error));
  EXPECT_EQ(error.message, "does not exist");

  EXPECT_TRUE(IsJsonProfilePath("a/b.JSON"));
  EXPECT_FALSE(IsJsonProfilePath("a/b.kyl"));
  EXPECT_FALSE(IsJsonProfilePath("a/json"));
}

}  // namespace
}  // namespace keyloom::profiles
