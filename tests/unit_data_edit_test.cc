#include "mapdata/unit_data_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::encodeUnitData;
using fixture::integerModification;
using fixture::stringModification;
using fixture::UnitObject;
using fixture::unitObject;

UnitValueEdit edit(std::string identity, std::string field, std::string current,
                   std::string replacement, uint64_t line = 1) {
  return {std::move(identity),
          std::move(field),
          std::move(current),
          std::move(replacement),
          line,
          "h unam"};
}

// The objects of a map with the names given: two whose identities are cut
// to "hfoo", one with a reference, one that is not a unit name.
std::vector<UnitObject> objects(const std::string& footman, const std::string& knight) {
  return {
      unitObject("hfoo\0\0\0\0"s,
                 {stringModification("unam", footman), integerModification("uhpm", 420),
                  stringModification("upro", "Hero")}),
      unitObject("hfoo\0xyz"s,
                 {stringModification("unam", footman), stringModification("unam", "TRIGSTR_1"),
                  stringModification("utip", "Footman")}),
      unitObject("hkniA000", {stringModification("unam", knight)}),
  };
}

// The new data is the data that the new names encode, in either layout:
// only the values changed, and nothing else.
TEST(EditUnitDataTest, ChangesOnlyTheMatchingValues) {
  for (const uint32_t layout : {2u, 3u}) {
    const std::string data =
        encodeUnitData(layout, objects("Footman", "Knight"), objects("Footman", "x"));
    EditedUnitData out;
    ASSERT_TRUE(editUnitData(data,
                             {edit("hfoo", "unam", "Footman", "Fantassin du roi", 1),
                              edit("hkniA000", "unam", "Knight", "", 2),
                              edit("hfoo", "unam", "Footman", "Fantassin du roi", 3),
                              edit("hfoo", "unam", "TRIGSTR_1", "Un", 4),
                              edit("hfoo", "upro", "Knight", "Chevalier", 5)},
                             &out)
                    .ok());
    EXPECT_EQ(out.bytes, encodeUnitData(layout, objects("Fantassin du roi", ""),
                                        objects("Fantassin du roi", "x")));
    EXPECT_EQ(out.matches, (std::vector<uint64_t>{4, 1, 4, 0, 0}));
  }
}

TEST(EditUnitDataTest, TheSameValuesAndNoEditsChangeNoByte) {
  const std::string data = encodeUnitData(3, objects("Footman", "Knight"), {});
  for (const std::vector<UnitValueEdit>& edits :
       {std::vector<UnitValueEdit>{edit("hfoo", "unam", "Footman", "Footman")},
        std::vector<UnitValueEdit>{}}) {
    EditedUnitData out;
    ASSERT_TRUE(editUnitData(data, edits, &out).ok());
    EXPECT_EQ(out.bytes, data);
  }
}

// Data that ends early is changed up to where the walk stops, and kept as
// it is after; a value cut off by the end stays without its zero byte.
TEST(EditUnitDataTest, KeepsTheBytesAfterWhereTheWalkStops) {
  const std::string data = encodeUnitData(2, objects("Footman", "Knight"), {});
  const size_t footman = data.find("Footman");
  const std::string replaced = encodeUnitData(2, objects("F", "Knight"), {});
  struct Case {
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      // Cut in a value, in a trailing word, after both tables.
      {data.substr(0, data.rfind("Knight") + 3),
       replaced.substr(0, replaced.rfind("Knight")) + "C"},
      {data.substr(0, footman + 8 + 2), replaced.substr(0, footman + 2 + 2)},
      {data + "Footman", replaced + "Footman"},
  };
  for (const Case& c : cases) {
    EditedUnitData out;
    ASSERT_TRUE(
        editUnitData(c.data,
                     {edit("hfoo", "unam", "Footman", "F"), edit("hkniA000", "unam", "Kni", "C")},
                     &out)
            .ok());
    EXPECT_EQ(out.bytes, c.expected);
  }
}

TEST(EditUnitDataTest, RefusesWithTheRecordsLineAndWhy) {
  struct Case {
    std::vector<UnitValueEdit> edits;
    uint64_t line;
    std::string why;
  };
  const Case cases[] = {
      {{edit("hfoo", "unam", "Footman", "a\0b"s, 3)},
       3,
       "h unam: the translation holds a zero byte, where the value would end"},
      {{edit("hfoo", "unam", "Footman", "TRIGSTR_2", 4)},
       4,
       "h unam: the translation begins with \"TRIGSTR_\", which would make it name a text of "
       "the string table"},
      {{edit("hfoo", "unam", "Footman", "a", 2), edit("hfoo", "unam", "Footman", "b", 6)},
       6,
       "h unam: another translation of this value than line 2's"},
  };
  const std::string data = encodeUnitData(2, objects("Footman", "Knight"), {});
  for (const Case& c : cases) {
    EditedUnitData out;
    const RecordError error = editUnitData(data, c.edits, &out);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.why, c.why);
  }
}

}  // namespace
}  // namespace unitnames
