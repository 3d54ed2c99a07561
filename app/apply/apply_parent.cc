// The parent's side of --apply (apply_parent.h); the worker's side is
// apply_worker.cc.

#include "app/apply/apply_parent.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/apply/apply_worker.h"
#include "app/apply/new_map_file.h"
#include "app/apply/new_map_folder.h"
#include "app/apply/translations_file.h"
#include "app/base/exit_status.h"
#include "app/map/map_source.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/platform/native_path.h"
#include "app/platform/opened_file.h"
#include "app/platform/standard_descriptors.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"
#include "mapdata/translations.h"

namespace unitnames {

namespace {

// How much longer than a read of the map making a new one may take: it
// reads the map, writes the new one, and reads that back whole to check it.
constexpr unsigned kApplyTimeFactor = 3;

// Reads the translations, every line checked; false, with the line on
// stderr, where they cannot be read or a line is no record.
bool readTranslationRecords(const std::string& path, std::vector<TranslationRecord>* records) {
  std::string bytes;
  const Status status = readTranslationsFile(path, &bytes);
  if (!status.isOk()) {
    writeError(path, status.message());
    return false;
  }
  const RecordError error = readTranslations(bytes, records);
  if (!error.ok()) {
    writeError(path + ":" + std::to_string(error.line), error.why);
    return false;
  }
  return true;
}

// Whether NEW would lie inside the folder map at `mapPath`: a folder made
// there would change the map, and its copy would take in itself.
bool insideMapFolder(const std::string& newPath, const std::string& mapPath) {
  const std::optional<FileIdentity> folder = identityOfPath(mapPath);
  std::error_code unknown;
  std::filesystem::path at = std::filesystem::absolute(nativePath(newPath), unknown).parent_path();
  for (int depth = 0; folder && !at.empty() && depth < 4096; ++depth) {
    const std::u8string utf8 = at.u8string();
    if (identityOfPath(std::string(utf8.begin(), utf8.end())) == folder) return true;
    if (at == at.parent_path()) break;
    at = at.parent_path();
  }
  return false;
}

// Why a folder map's NEW, which exists, is refused: a folder cannot be
// swapped in whole.
constexpr const char* kFolderMapNewExists =
    "exists; the new map of a folder map is a new folder, made where nothing is";

// Why NEW may not be replaced, decided on what it leads to now: the map or
// one of its files, the translations, a folder; for a folder map, anything
// at all, or a place inside it. Empty where it may.
std::string whyNewMapRefused(const std::string& newPath, const std::string& translationsPath,
                             const std::string& mapPath,
                             const std::vector<MapSource::File>& mapFiles, bool folderMap) {
  if (folderMap && insideMapFolder(newPath, mapPath)) {
    return "is inside the map folder; the new map would change it";
  }
  std::error_code unknown;
  const bool exists = std::filesystem::symlink_status(nativePath(newPath), unknown).type() !=
                      std::filesystem::file_type::not_found;
  const std::optional<FileIdentity> identity = identityOfPath(newPath);
  if (!identity) {
    return folderMap && exists ? kFolderMapNewExists : "";
  }
  for (const MapSource::File& file : mapFiles) {
    if (file.identity == *identity)
      return "is " + file.description + "; the new map would replace it";
  }
  if (translationsPath != "-" && identityOfPath(translationsPath) == identity) {
    return "is the translations file; the new map would replace it";
  }
  if (folderMap) return kFolderMapNewExists;
  if (std::filesystem::is_directory(nativePath(newPath), unknown)) {
    return "is a folder; the new map would replace it";
  }
  return {};
}

int applyInParent(const ApplyRequest& request) {
  const std::string& mapPath = request.mapPath;
  const std::string& newPath = request.newMapPath;
  fillClosedStandardDescriptors();
  std::vector<TranslationRecord> translations;
  if (!readTranslationRecords(request.translationsPath, &translations)) return kExitFailure;

  std::unique_ptr<MapSource> map;
  Status status = openMapSource(mapPath, &map);
  if (!status.isOk()) {
    writeError(mapPath, status.message());
    return status.exitStatus();
  }
  const OpenedFile* archive = map->archiveFile();
  const std::vector<std::string> entryFiles = map->entryFileNames();
  if (archive == nullptr && entryFiles.empty()) {
    writeError(mapPath,
               "cannot make a new map of it: an archive under a path prefix of the "
               "archive library's can only be read");
    return kExitFailure;
  }
  const std::string refusal = whyNewMapRefused(newPath, request.translationsPath, mapPath,
                                               map->files(), archive == nullptr);
  if (!refusal.empty()) {
    writeError(newPath, refusal);
    return kExitUsage;
  }

  // Plans the worker: it reads the map and writes the new map, in a process
  // of its own, sandboxed where the system allows. It may write the new
  // map's file and no other; a folder's entries it writes through the
  // descriptors that it is given.
  WorkerPlan plan;
  plan.mapPath = mapPath;
  plan.readTimeLimitSeconds = kApplyTimeFactor * readTimeLimitSeconds(map->byteSize());
  plan.sandboxed = request.sandbox;
  const SandboxSupport support = sandboxSupport();
  if (archive != nullptr && request.sandbox && support.any() && support.landlockAbi == 0) {
    // The filter lets the writer open a file for writing; only Landlock
    // keeps that to the new map's file.
    writeError(mapPath,
               "cannot make a new map in the sandbox here: this kernel has no Landlock to keep the "
               "writer to the new map's file (--no-sandbox allows it)");
    return kExitFailure;
  }
  MapSource::SandboxNeeds needs;
  status = map->sandboxNeeds(&needs);
  if (!status.isOk() && request.sandbox && support.any()) {
    writeError(mapPath, status.message());
    return status.exitStatus();
  }
  plan.readableFiles = needs.readableFiles;
  plan.keptDescriptors = needs.descriptors;
  bool checked = false;
  plan.newMapChecked = [&checked] { checked = true; };

  WorkerApply task;
  task.mapPath = mapPath;
  task.translationsPath = request.translationsPath;
  task.newMapPath = newPath;
  task.translations = &translations;

  NewMapFile newMap;
  NewMapFolder newFolder;
  std::vector<UniqueFd> newEntries;
  if (archive != nullptr) {
    status = newMap.make(newPath);
    if (status.isOk()) status = newMap.copyFrom(archive->descriptor.get(), archive->size);
    if (status.isOk()) status = pathToOpenedFile(*archive, &task.mapLibraryPath);
    plan.keptDescriptors.push_back(newMap.descriptor());
    plan.writableFile = newMap.descriptor();
    task.newMapLibraryPath = newMap.libraryPath();
    task.newMapDescriptor = newMap.descriptor();
  } else {
    status = newFolder.make(newPath, mapPath);
    if (status.isOk()) status = newFolder.openEntries(entryFiles, &newEntries);
    for (const UniqueFd& entry : newEntries) {
      plan.keptDescriptors.push_back(entry.get());
      task.newEntryFiles.push_back(entry.get());
    }
  }
  if (!status.isOk()) {
    writeError(newPath, status.message());
    return kExitFailure;
  }

  const int worked =
      runWorker(plan, [&task, &map](Worker& worker) { return applyInWorker(task, *map, worker); });
  if (worked != kExitSuccess) return worked;
  if (!checked) {
    writeError(newPath, "the new map was not checked; it is not put in place");
    return kExitFailure;
  }
  status = archive != nullptr ? newMap.handOver() : newFolder.handOver();
  if (!status.isOk()) {
    writeError(newPath, status.message());
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

int runApply(const ApplyRequest& request) {
  return outOfMemoryIsOneLine(request.mapPath, [&request] { return applyInParent(request); });
}

}  // namespace unitnames
