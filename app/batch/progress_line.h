#ifndef UNITNAMES_APP_BATCH_PROGRESS_LINE_H_
#define UNITNAMES_APP_BATCH_PROGRESS_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace unitnames {

// The line at the foot of a terminal's stderr while many maps are read:
// "[n/total] MAP" ("[n] MAP" while the total is unknown), the map as
// messages show it, cut to the terminal's width; the lines of failed maps
// go above it. Shown only where stderr is a terminal, never on stdout.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool shown() const { return shown_; }
  // Map `number` (from 1) of `total` is under way.
  void show(std::uint64_t number, std::optional<std::size_t> total, const std::string& mapPath);
  // Takes the line away, as at the end.
  void clear();

 private:
  bool shown_;
  bool drawn_ = false;
};

// The line's text for a terminal of `columns` columns (0: not known): cut
// to columns - 1 characters, counted as UTF-8 lead bytes.
std::string progressText(std::uint64_t number, std::optional<std::size_t> total,
                         const std::string& mapPath, unsigned columns);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_PROGRESS_LINE_H_
