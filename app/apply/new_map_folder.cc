/*
 * Builds a copy of a map folder under a temporary name and renames it into place at the end.
 * make() records both paths and copies the tree, openEntries() opens files inside that copy, and
 * handOver() does the rename, so they have to be called in that order on one object. They share
 * temporaryPath_: while it is set, the destructor removes the folder it names, which also covers a
 * copy that stopped halfway.
 */
#include "app/apply/new_map_folder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/apply/new_map_file.h"
#include "app/apply/temporary_name.h"
#include "app/platform/native_path.h"
#include "app/platform/system_error.h"

namespace unitnames {

namespace fs = std::filesystem;

namespace {

Status failure(const std::string& what, const std::error_code& error) {
  return Status::error(what + ": " + errnoWords(error.value()));
}

std::string utf8Of(const fs::path& path) {
  const std::u8string bytes = path.u8string();
  return {bytes.begin(), bytes.end()};
}

// A hidden path beside `path` for the folder while it is made, in the
// folder that the system takes `path` to be in (on Windows either slash
// ends a folder's name).
std::string temporaryPathBeside(const std::string& path) {
  fs::path target(nativePath(path));
  // With a trailing slash filename() is empty: "maps/NEW/" becomes "maps/NEW", so the temporary
  // folder goes into "maps" and not into a folder that does not exist yet.
  if (target.filename().empty()) target = target.parent_path();  // "NEW/"
  return utf8Of(target.parent_path() / nativePath(temporaryNameBeside(utf8Of(target.filename()))));
}

// Copies what the folder `from` holds into the folder `to`.
Status copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // A failed open or step also ends the loop, with `error` set; the check after the loop tells
  // that from a plain end.
  for (fs::directory_iterator entry(from, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path target = to / entry->path().filename();
    // The status of the entry itself, not of a link's target, so a link to a folder is never
    // descended into.
    const fs::file_status status = entry->symlink_status(error);
    if (error) break;
    if (fs::is_symlink(status)) {
      fs::copy_symlink(entry->path(), target, error);
    } else if (fs::is_directory(status)) {
      fs::create_directory(target, error);
      if (!error) fs::permissions(target, status.permissions(), error);
      if (!error) {
        Status copied = copyFolder(entry->path(), target);
        if (!copied.isOk()) return copied;
      }
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(entry->path(), target, error);
    } else {
      return Status::error("cannot copy " + utf8Of(entry->path().filename()) +
                           " of the map folder: not a file, a folder or a link");
    }
    if (error) {
      return failure("cannot copy " + utf8Of(entry->path().filename()) + " of the map folder",
                     error);
    }
  }
  if (error) return failure("cannot read the map folder", error);
  return Status::ok();
}

}  // namespace

NewMapFolder::~NewMapFolder() {
  if (temporaryPath_.empty()) return;
  std::error_code ignored;
  fs::remove_all(nativePath(temporaryPath_), ignored);
}

Status NewMapFolder::make(const std::string& path, const std::string& mapFolder) {
  path_ = path;
  std::error_code error;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string temporary = temporaryPathBeside(path);
    // False without an error means that a folder of this name is there already; only then is
    // another name drawn, 16 at most.
    if (fs::create_directory(nativePath(temporary), error)) {
      // Set only for a folder made here, so the destructor cannot remove someone else's.
      temporaryPath_ = temporary;
      break;
    }
    if (error) return failure("cannot make the new map's folder", error);
  }
  if (temporaryPath_.empty()) return Status::error("cannot make the new map's folder");
  return copyFolder(nativePath(mapFolder), nativePath(temporaryPath_));
}

Status NewMapFolder::openEntries(const std::vector<std::string>& names,
                                 std::vector<UniqueFd>* files) {
  // On a failure the files opened so far stay in `*files`.
  for (const std::string& name : names) {
    UniqueFd file(openForRewriting(temporaryPath_ + "/" + name));
    if (!file.valid()) {
      return Status::error("cannot write " + name + " of the new map: " + errnoWords(errno));
    }
    files->push_back(std::move(file));
  }
  return Status::ok();
}

Status NewMapFolder::handOver() {
  const int error = renameWhereAbsent(temporaryPath_, path_);
  if (error != 0) {
    return Status::error(
        "cannot put the new map in place: " +
        (error == EEXIST ? std::string("something is there now") : errnoWords(error)));
  }
  // Cleared only after the rename: on a failure the destructor still removes the copy.
  temporaryPath_.clear();
  return Status::ok();
}

}  // namespace unitnames
