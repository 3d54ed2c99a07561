// make_demo_map PATH: writes a small demo map archive to PATH, with unit
// names given literally and as trigger-string references, a text of several
// lines, and names in both object tables.

#include <cstdio>
#include <string>

#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

using namespace std::string_literals;
using unitnames::fixture::integerModification;
using unitnames::fixture::stringModification;
using unitnames::fixture::unitObject;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_map PATH\n");
    return 1;
  }

  // As map editors write it: a byte-order mark, comments, CR LF line ends.
  const std::string stringTable =
      "\xEF\xBB\xBFSTRING 1\r\n"
      "// Units: hfoo (Footman)\r\n"
      "{\r\nCaptain of the Guard\r\n}\r\n\r\n"
      "STRING 2\r\n{\r\nKnight-Commander\r\n}\r\n\r\n"
      "STRING 3\r\n{\r\nWarden of the North,\r\nkeeper of the old road\r\n}\r\n\r\n"
      "STRING 4\r\n{\r\nHedge Wizard\r\n}\r\n";

  const std::string unitData = unitnames::fixture::encodeUnitData(
      2,
      {unitObject("hfoo\0\0\0\0"s,
                  {stringModification("unam", "TRIGSTR_001"), integerModification("uhpm", 450),
                   stringModification("upro", "TRIGSTR_002")}),
       unitObject("hpeaA000", {stringModification("unam", "Village Smith"),
                               stringModification("utip", "Forges blades")})},
      {unitObject("hkniA001", {stringModification("unam", "TRIGSTR_003"),
                               stringModification("upro", "Sir Aldric")}),
       unitObject("hmpr\0\0\0\0"s, {stringModification("unam", "TRIGSTR_004")})});

  const std::string error = unitnames::fixture::writeArchive(
      argv[1], {{"war3map.w3u", unitData}, {"war3map.wts", stringTable}});
  if (!error.empty()) {
    std::fprintf(stderr, "make_demo_map: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
