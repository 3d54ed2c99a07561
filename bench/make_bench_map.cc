// make_bench_map [--string-table-bytes=N] [--other-entries=N] UNITS SEED
// DIRECTORY: writes a synthetic map of UNITS unit objects into DIRECTORY,
// with what a benchmark run needs beside it:
//   map.w3x            the archive (every entry compressed with zlib, with
//                      "(listfile)" and "(attributes)" as map editors save)
//   map-folder.w3x/    the same entries as a map folder: war3map.w3u and
//                      war3map.wts as plain files
//   expected.txt       the report an exporter must write for it
//   expected-null.txt  the same report with each record ended by a zero byte
//                      instead of its line feed, as -z writes it
//   expected.json      the same report as --format=json writes it
//   expected.lines     the byte length of each report line, one number a line
//   map.info           "units N", "w3u BYTES", "wts BYTES", "archive BYTES",
//                      one a line
//
// --string-table-bytes fills the string table with texts of the map's own up
// to about N bytes (see synthetic_map.h). --other-entries adds N entries that
// the exporter does not read, as a map holds its other parts beside these,
// of 200 to 1,500 bytes each that compress to about half their size; they
// are in the archive only.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/synthetic_map.h"
#include "tools/fixture/archive_writer.h"

namespace {

bool writeText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// The report with each record's closing line feed made a zero byte. A text
// can hold line feeds of its own; only the last byte of a record ends it.
std::string nullTerminated(std::string report, const std::vector<uint64_t>& recordLengths) {
  uint64_t end = 0;
  for (const uint64_t length : recordLengths) {
    end += length;
    report[end - 1] = '\0';
  }
  return report;
}

// Appends `bytes` as a quoted JSON string, escaped as the program escapes
// them: a short escape where JSON has one, \u00xx with lowercase digits for
// the other bytes below 0x20, every other byte as it is.
void appendJsonString(std::string_view bytes, std::string* out) {
  static constexpr std::string_view kShortEscaped = "\"\\\b\f\n\r\t";
  static constexpr std::string_view kShortEscapes = "\"\\bfnrt";
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out->push_back('"');
  for (const char byte : bytes) {
    const size_t shortEscape = kShortEscaped.find(byte);
    if (shortEscape != std::string_view::npos) {
      out->push_back('\\');
      out->push_back(kShortEscapes[shortEscape]);
    } else if (static_cast<unsigned char>(byte) < 0x20) {
      out->append("\\u00").push_back(kHexDigits[byte >> 4]);
      out->push_back(kHexDigits[byte & 0xF]);
    } else {
      out->push_back(byte);
    }
  }
  out->push_back('"');
}

// The report as --format=json writes it, made from the text report: each
// record there is "<identity>": <field>=<text> and its line feed, and a
// record whose value was a reference names its number (the generator files
// every number it refers to, so none is missing). The
// generator writes ASCII only, so every member is a plain JSON string, never
// the base64 form of bytes that are not UTF-8. False when a record is not of
// that form.
bool jsonReport(const std::string& report, const std::vector<uint64_t>& recordLengths,
                const std::vector<int64_t>& references, std::string* json) {
  if (references.size() != recordLengths.size()) return false;
  size_t start = 0;
  for (size_t index = 0; index < recordLengths.size(); ++index) {
    const uint64_t length = recordLengths[index];
    const std::string_view record(report.data() + start, length - 1);
    start += length;
    const size_t identityEnd = record.find("\": ");
    const size_t fieldEnd = record.find('=', identityEnd);
    if (record.empty() || record[0] != '"' || fieldEnd == std::string_view::npos) return false;
    for (const char byte : record) {
      if (static_cast<unsigned char>(byte) >= 0x80) return false;
    }
    json->append("{\"id\":");
    appendJsonString(record.substr(1, identityEnd - 1), json);
    json->append(",\"field\":");
    appendJsonString(record.substr(identityEnd + 3, fieldEnd - identityEnd - 3), json);
    json->append(",\"text\":");
    appendJsonString(record.substr(fieldEnd + 1), json);
    if (references[index] >= 0) json->append(",\"trigstr\":" + std::to_string(references[index]));
    json->append("}\n");
  }
  return true;
}

bool writeFolderMap(const std::string& folder, const std::string& unitData,
                    const std::string& stringTable) {
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return writeText(folder + "/war3map.w3u", unitData) &&
         writeText(folder + "/war3map.wts", stringTable);
}

// The entries a map holds besides those the exporter reads: bytes of a
// small alphabet, which zlib packs to about half.
std::vector<unitnames::fixture::ArchiveEntry> otherEntries(uint64_t count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<unitnames::fixture::ArchiveEntry> entries(count);
  for (uint64_t i = 0; i < count; ++i) {
    entries[i].name = "map/part" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dat";
    for (uint64_t size = 200 + random() % 1300; size > 0; --size) {
      entries[i].data.push_back(static_cast<char>('a' + random() % 16));
    }
  }
  return entries;
}

// The value of `--name=VALUE` in `argument`, or nullptr.
const char* optionValue(const std::string& argument, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  return argument.compare(0, prefix.size(), prefix) == 0 ? argument.c_str() + prefix.size()
                                                         : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t stringTableBytes = 0;
  uint64_t otherEntryCount = 0;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (const char* value = optionValue(argument, "string-table-bytes")) {
      stringTableBytes = std::strtoull(value, nullptr, 10);
    } else if (const char* count = optionValue(argument, "other-entries")) {
      otherEntryCount = std::strtoull(count, nullptr, 10);
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 3) {
    std::cerr << "usage: make_bench_map [--string-table-bytes=N] [--other-entries=N] UNITS SEED "
                 "DIRECTORY\n";
    return 2;
  }
  const uint64_t units = std::strtoull(positional[0].c_str(), nullptr, 10);
  const uint64_t seed = std::strtoull(positional[1].c_str(), nullptr, 10);
  const std::string directory = positional[2];

  unitnames::bench::SyntheticMap map =
      unitnames::bench::makeSyntheticMap(units, seed, stringTableBytes);

  std::string info = "units " + std::to_string(units) + "\nw3u " +
                     std::to_string(map.unitData.size()) + "\nwts " +
                     std::to_string(map.stringTable.size()) + "\n";
  std::string lines;
  for (const uint64_t length : map.reportLineLengths) lines.append(std::to_string(length) + "\n");

  if (!writeFolderMap(directory + "/map-folder.w3x", map.unitData, map.stringTable)) {
    std::cerr << "make_bench_map: cannot write the map folder into " << directory << '\n';
    return 1;
  }
  std::vector<unitnames::fixture::ArchiveEntry> entries(2);
  entries[0].name = "war3map.w3u";
  entries[0].data = std::move(map.unitData);
  entries[1].name = "war3map.wts";
  entries[1].data = std::move(map.stringTable);
  for (auto& other : otherEntries(otherEntryCount, seed)) entries.push_back(std::move(other));
  const std::string archive = directory + "/map.w3x";
  const std::string error = unitnames::fixture::writeArchive(archive, entries);
  if (!error.empty()) {
    std::cerr << "make_bench_map: " << error << '\n';
    return 1;
  }
  struct stat archiveStatus {};
  if (stat(archive.c_str(), &archiveStatus) == 0) {
    info += "archive " + std::to_string(archiveStatus.st_size) + "\n";
  }
  std::string json;
  if (!jsonReport(map.report, map.reportLineLengths, map.reportReferences, &json)) {
    std::cerr << "make_bench_map: a record of the generated report is not of the text form\n";
    return 1;
  }
  if (!writeText(directory + "/expected.txt", map.report) ||
      !writeText(directory + "/expected-null.txt",
                 nullTerminated(map.report, map.reportLineLengths)) ||
      !writeText(directory + "/expected.json", json) ||
      !writeText(directory + "/expected.lines", lines) ||
      !writeText(directory + "/map.info", info)) {
    std::cerr << "make_bench_map: cannot write into " << directory << '\n';
    return 1;
  }
  return 0;
}
