#ifndef UNITNAMES_BENCH_FLOOR_WORK_H_
#define UNITNAMES_BENCH_FLOOR_WORK_H_

// The floor's work on one map (floor.cc), shared by the floor and by
// floor_loop, which does it for many maps in one process: read both entries
// whole, then write the report already known, flushing after every record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace unitnames::bench {

// A file mapped with its pages in place: nothing is copied, and the process
// does not end by freeing a copy's worth of memory that the exporter would
// not have.
class MappedFile {
 public:
  explicit MappedFile(const char* path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

// A report the floor writes: its bytes and the byte length of each record.
struct KnownReport {
  explicit KnownReport(const char* reportPath) : bytes(reportPath) {}
  MappedFile bytes;
  std::vector<uint64_t> recordLengths;
};

// Loads the report in `reportPath` cut into records by the lengths in
// `linesPath` (one number a line); null when the two do not make one report.
std::unique_ptr<KnownReport> loadKnownReport(const char* reportPath, const char* linesPath);

// Reads war3map.w3u and war3map.wts of the map at `path` whole into buffers
// of their full size, as the exporter reads them: an archive through the
// archive library, one SFileReadFile an entry; a folder (`path` names a
// directory) by their exact names with read() calls. False when either
// cannot be read.
bool readMapEntries(const char* path, std::unique_ptr<char[]>* unitData,
                    std::unique_ptr<char[]>* stringTable);

// Writes every record of `report` to `out`, each preceded by `prefix`, and
// flushes after each one, as an exporter must. False when a write failed.
bool writeKnownRecords(std::ostream& out, const KnownReport& report, std::string_view prefix);

}  // namespace unitnames::bench

#endif  // UNITNAMES_BENCH_FLOOR_WORK_H_
