// Folder maps: the folder is listed once, each entry is found among its
// names as an archive would look it up, opened through the system's side
// (map_folder_system.h), and read whole.

#include "app/map/map_folder.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/map/ascii_case.h"
#include "app/map/entry_buffer.h"
#include "app/map/map_folder_system.h"

namespace unitnames {

namespace {

// Which of the folder's file `names` stands for the map entry `entry`: the
// exact name, else the one name that differs from it only in ASCII letter
// case. None when there is none; an error naming both when two such names
// are there and neither is exact.
Status findFolderEntry(const std::vector<std::string>& names, const std::string& entry,
                       std::optional<std::string>* found) {
  std::vector<std::string> candidates;
  for (const std::string& name : names) {
    if (name == entry) {
      *found = name;
      return Status::ok();
    }
    if (equalIgnoringAsciiCase(name, entry)) candidates.push_back(name);
  }
  if (candidates.size() > 1) {
    return Status::error("cannot open " + entry + ": both " + candidates[0] + " and " +
                         candidates[1] + " match it, in other letter case");
  }
  if (!candidates.empty()) *found = candidates[0];
  return Status::ok();
}

struct OpenedEntry {
  std::string name;      // as the map's format names it
  std::string fileName;  // as the folder names it
  EntryFile file;
};

// Finds and opens the entry `entry`; a missing one is an error only when it
// is `required`, and leaves `opened` empty otherwise.
Status openNamedEntry(const FolderFiles& folder, const std::vector<std::string>& names,
                      const char* entry, bool required, std::optional<OpenedEntry>* opened) {
  std::optional<std::string> fileName;
  Status status = findFolderEntry(names, entry, &fileName);
  if (!status.isOk()) return status;
  if (!fileName) {
    if (!required) return Status::ok();
    return Status::error(std::string("cannot open ") + entry + ": no such entry in the map folder");
  }
  EntryFile file;
  status = folder.open(entry, *fileName, &file);
  if (!status.isOk()) return status;
  // An archive holds entries of less than 4 GiB; so must a folder map.
  if (file.size > std::numeric_limits<uint32_t>::max()) {
    return Status::error(std::string("cannot read ") + entry + ": " + std::to_string(file.size) +
                         " bytes, more than an entry can hold");
  }
  opened->emplace(OpenedEntry{entry, *fileName, std::move(file)});
  return Status::ok();
}

// Reads the whole entry with as many reads as it takes.
Status readEntry(const OpenedEntry& opened, EntryBytes* bytes) {
  const auto size = static_cast<size_t>(opened.file.size);
  EntryBytes read;
  Status status = allocateEntry(opened.name, size, &read);
  if (!status.isOk()) return status;
  size_t got = 0;
  while (got < size) {
    size_t some = 0;
    std::string why;
    if (!readSomeOfEntry(opened.file.file.get(), read.data.get() + got, size - got, &some, &why)) {
      return entryReadFailure(opened.name, got, size, why);
    }
    if (some == 0) return entryReadFailure(opened.name, got, size, "entry data ends early");
    got += some;
  }
  *bytes = std::move(read);
  return Status::ok();
}

class FolderSource : public MapSource {
 public:
  explicit FolderSource(std::vector<OpenedEntry> entries) : entries_(std::move(entries)) {}

  std::vector<File> files() const override {
    std::vector<File> files;
    for (const OpenedEntry& entry : entries_) {
      files.push_back({entry.name + " of the map folder", entry.file.identity});
    }
    return files;
  }

  // The entries are open already: the sandbox keeps their descriptors.
  Status sandboxNeeds(SandboxNeeds* needs) const override {
    for (const OpenedEntry& entry : entries_) needs->descriptors.push_back(entry.file.file.get());
    return Status::ok();
  }

  std::vector<std::string> entryFileNames() const override {
    std::vector<std::string> names;
    for (const OpenedEntry& entry : entries_) names.push_back(entry.fileName);
    return names;
  }

  uint64_t byteSize() const override {
    uint64_t size = 0;
    for (const OpenedEntry& entry : entries_) size += entry.file.size;
    return size;
  }

  Status read(MapEntries* entries) override {
    Status status = readEntry(entries_[0], &entries->unitData);
    if (!status.isOk()) return status;
    status = readEntry(entries_[1], &entries->stringTable);
    if (!status.isOk() || entries_.size() < 3) return status;
    return readEntry(entries_[2], &entries->skinUnitData.emplace());
  }

 private:
  std::vector<OpenedEntry> entries_;  // unit data, string table, skin unit data if any
};

}  // namespace

Status openFolderSource(const std::string& folderPath, std::unique_ptr<MapSource>* source) {
  std::unique_ptr<FolderFiles> folder;
  Status status = openFolderFiles(folderPath, &folder);
  if (!status.isOk()) return status;
  std::vector<std::string> names;
  status = folder->list(&names);
  if (!status.isOk()) return status;
  std::vector<OpenedEntry> entries;
  const std::pair<const char*, bool> wanted[] = {
      {kUnitDataEntry, true}, {kStringTableEntry, true}, {kSkinUnitDataEntry, false}};
  for (const auto& [entry, required] : wanted) {
    std::optional<OpenedEntry> opened;
    status = openNamedEntry(*folder, names, entry, required, &opened);
    if (!status.isOk()) return status;
    if (opened) entries.push_back(std::move(*opened));
  }
  *source = std::make_unique<FolderSource>(std::move(entries));
  return Status::ok();
}

}  // namespace unitnames
