// Writes the hand-made seed inputs of the fuzz targets: a few well-formed
// ones and a few damaged ones of each kind.
//
//   make_seed_corpus DIRECTORY
//
// writes DIRECTORY/trigger_string_table_fuzzer/*,
// DIRECTORY/unit_names_fuzzer/*, DIRECTORY/translations_fuzzer/* and
// DIRECTORY/unit_data_edit_fuzzer/* (the unit data seeds once more),
// replacing files of the same names.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/fixture/unit_data.h"

namespace {

using unitnames::fixture::encodeUnitData;
using unitnames::fixture::integerModification;
using unitnames::fixture::stringModification;
using unitnames::fixture::UnitObject;
using unitnames::fixture::unitObject;

using namespace std::string_literals;

using Seeds = std::vector<std::pair<std::string, std::string>>;

// The first member of each pair becomes a file name, so it must be unique within its list: a
// second seed of the same name would overwrite the first.
Seeds stringTableSeeds() {
  // In "numbers", 99999999999 saturates to 2147483647, and the bare "STRING" after it sets no
  // number, so its block replaces that same text. In "same-number-twice", the second block has no
  // header and so replaces the text of 5, while the empty block of 6 gives no text. The seed with
  // a zero byte needs the s suffix, since a plain literal would end at that byte.
  return {
      {"crlf-blocks", "STRING 1\r\n{\r\nCaptain\r\n}\r\n\r\nSTRING 2\r\n{\r\na\r\nb\r\n}\r\n"},
      {"lf-blocks-after-byte-order-mark",
       "\xEF\xBB\xBFSTRING 3\n{\nhidden header\n}\nSTRING 4\n// comment\n{\nfour\n}\n"},
      {"numbers",
       "STRING -12\n{\nnegative\n}\nSTRING 007 comment\n{\nseven\n}\n"
       "STRING 99999999999\n{\nsaturated\n}\nSTRING\n{\nbare header\n}\n"},
      {"same-number-twice", "STRING 5\n{\nfirst\n}\n{\nsecond\n}\nSTRING 6\n{\n}\n"},
      {"damaged-unterminated-block", "STRING 8\n{\nnever closed\nSTRING 9\n"},
      {"damaged-zero-bytes", "STRING 1\n{\nbefore\0after\n}x\n"s},
      {"damaged-no-line-end", "STRING 2\n{\nlast}"},
  };
}

// Identities are eight bytes long, and those with zero bytes need the s suffix to keep them.
Seeds unitDataSeeds() {
  // "UNAM" differs from "unam" in case alone and must give no record. "TRIGSTR_" has no digits and
  // so refers to number 0.
  const std::vector<UnitObject> names = {
      unitObject("hfoo\0\0\0\0"s,
                 {stringModification("unam", "Footman"), integerModification("uhpm", 420),
                  stringModification("upro", "TRIGSTR_001")}),
      unitObject("h000hfoo",
                 {stringModification("unam", "TRIGSTR_7"), stringModification("UNAM", "not a name"),
                  stringModification("unam", "TRIGSTR_")}),
  };
  const std::vector<UnitObject> custom = {
      unitObject("\0empty\0\0"s, {stringModification("upro", "TRIGSTR_-3")}),
  };
  // An object with more than one set of modifications, which only the layout with leading word 3
  // can hold.
  UnitObject withSets = unitObject("hkni\0\0\0\0"s, {stringModification("unam", "Knight")});
  // A name field with an integer value: only string values count as names, so this one must be
  // passed over.
  withSets.sets.push_back(
      {stringModification("upro", "TRIGSTR_1"), integerModification("unam", 3)});
  withSets.setFlag = 1;

  const std::string older = encodeUnitData(2, names, custom);
  // The leading word 3 holds for both tables, so the objects of `names` are written with sets here
  // as well.
  const std::string withSetLayout = encodeUnitData(3, {withSets}, names);
  // Bytes that the JSON form escapes or writes in base64.
  const std::vector<UnitObject> bytesToEscape = {
      unitObject("h\"\\\x01\xFF\xC3\xA9\0"s,
                 {stringModification("unam", "\x1b\"q\"\t\x7f"),
                  stringModification("upro", "Ep\xE9"), stringModification("unam", "TRIGSTR_2")}),
  };
  // `custom` holds one object, so the count at bytes 4 to 7, after the leading word, is 1. It is
  // stored low byte first, and setting byte 4 to 0xFF makes it 255.
  std::string countBeyondData = encodeUnitData(2, custom, {});
  countBeyondData[4] = '\xFF';  // the first object count claims far more objects

  // The cuts follow from the layout. The first identity takes bytes 8 to 15, so 12 bytes end
  // halfway through it. With sets, the first value type takes bytes 32 to 35, so 34 bytes end
  // inside it. The cut string keeps "Foot" and no zero byte, so it runs to the end of the data and
  // the field after it is the one found short.
  return {
      {"older-layout", older},
      {"set-layout", withSetLayout},
      {"empty-tables", encodeUnitData(1, {}, {})},
      {"bytes-to-escape", encodeUnitData(2, bytesToEscape, {})},
      {"damaged-cut-in-identity", older.substr(0, 12)},
      {"damaged-cut-in-value-type", withSetLayout.substr(0, 34)},
      {"damaged-string-runs-to-end", older.substr(0, older.find("Footman") + 4)},
      {"damaged-count-beyond-data", countBeyondData},
      {"damaged-leading-word-only", "\x03\x00\x00"s},
  };
}

// Translations files; those with a line "=====" after a string table.
Seeds translationSeeds() {
  // Lines are split at LF alone, so the CR of a CR LF file stays in the text, and lines are joined
  // with CR LF. Text 2 is therefore "Captain\r\r\nof the Guard\r", which is what the records below
  // give as its text.
  const std::string table =
      "\xEF\xBB\xBFSTRING 1\r\n// comment\r\n{\r\nFootman\r\n}\r\n\r\n"
      "STRING 2\r\n{\r\nCaptain\r\nof the Guard\r\n}\r\nSTRING 3\n{\nlf\n}\n";
  const std::string records =
      R"({"id":"hfoo","field":"unam","text":"Footman\r","trigstr":1,"translation":"Fantassin"})"
      "\n"
      R"({"id":"hcap","field":"upro","text":"Captain\r\r\nof the Guard\r","trigstr":2,)"
      R"("translation":"Capitaine\nde la garde"})"
      "\n"
      R"({"id":"hnew","field":"unam","text":"","trigstr":9,"missing":true,"translation":"neuf"})"
      "\n";
  // The fuzzer looks for "=====" between two line feeds, so whatever stands before it must end
  // with one, as `table` does.
  return {
      {"records", records},
      {"table-and-records", table + "=====\n" + records},
      {"many-maps",
       R"({"map":"a.w3x","id_base64":"aP8=","field":"unam","text_base64":"Y2Fm6Q==",)"
       R"("translation_base64":"6Q=="})"
       "\r\n\r\n"
       R"({"map":"a.w3x","status":0,"records":1})"
       "\n"
       R"({"map_base64":"/w==","status":65,"records":0,"message":"unitnames: x: why"})"},
      {"escapes", R"( { "translation" : "\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\\u0000" , "id":"h",)"
                  R"( "field":"unam", "text":"", "trigstr":-2147483648 } )"},
      {"damaged-lone-surrogate", R"({"id":"h","field":"unam","text":"\udc00"})"},
      {"damaged-misspelt-key", R"({"id":"h","field":"unam","text":"a","translaton":"b"})"},
      {"damaged-duplicate-key", R"({"id":"h","id_base64":"aA==","field":"unam","text":"a"})"},
      {"damaged-unclosed-block", "STRING 4\n{\nopen\n=====\n" + records},
  };
}

bool writeSeeds(const std::filesystem::path& directory, const Seeds& seeds) {
  std::filesystem::create_directories(directory);
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(directory / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers all three steps.
    if (!out.flush()) {
      std::fprintf(stderr, "make_seed_corpus: %s: cannot write\n", (directory / name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus DIRECTORY\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // The && chain stops at the first directory that fails, leaving the later ones unwritten and
  // those before it in place.
  const bool written = writeSeeds(root / "trigger_string_table_fuzzer", stringTableSeeds()) &&
                       writeSeeds(root / "unit_names_fuzzer", unitDataSeeds()) &&
                       writeSeeds(root / "translations_fuzzer", translationSeeds()) &&
                       writeSeeds(root / "unit_data_edit_fuzzer", unitDataSeeds());
  return written ? 0 : 1;
}
