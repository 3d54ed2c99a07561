// The worker's side of --apply (apply_worker.h): runs in the worker process,
// or in the program's own where the system has none.

#include "app/apply/apply_worker.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <utility>

#include "app/base/exit_status.h"
#include "app/map/archive_check.h"
#include "app/map/archive_edit.h"
#include "app/map/entry_buffer.h"
#include "app/map/map_archive.h"
#include "app/platform/descriptor.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "mapdata/apply_translations.h"
#include "mapdata/memory_stream.h"
#include "mapdata/translated_report.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

// A stream buffer that takes every byte and keeps none: the checks walk the
// unit data for the records' parts alone.
class DiscardingBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type byte) override { return traits_type::not_eof(byte); }
  std::streamsize xsputn(const char* /*bytes*/, std::streamsize count) override { return count; }
};

// The records of the report of `entries`, as their parts.
ReportRecords recordsOf(const MapEntries& entries) {
  const TriggerStringTable table(entries.stringTable.view());
  ReportRecords records;
  RecordForm form;
  form.sink = &records;
  DiscardingBuffer discarded;
  std::ostream report(&discarded);
  for (const EntryBytes* unitData :
       {&entries.unitData, entries.skinUnitData ? &*entries.skinUnitData : nullptr}) {
    if (unitData == nullptr) continue;
    MemoryInputStream stream(unitData->view());
    exportUnitNames(stream, table, report, form);
  }
  return records;
}

// The new map's report, of `fresh`, is the old map's with the translations
// put in.
Status checkNewReport(const WorkerApply& task, const MapEntries& old, const MapEntries& fresh,
                      const TranslatedEntries& translated) {
  const std::string difference = differenceFromTranslated(
      recordsOf(old).records(), recordsOf(fresh).records(), *task.translations, translated);
  if (!difference.empty()) return Status::error("the new map's report is wrong: " + difference);
  return Status::ok();
}

// The entries that the translations change, with their new bytes.
struct ChangedEntry {
  const char* name;
  const std::string* bytes;
};

std::vector<ChangedEntry> changedEntries(const TranslatedEntries& translated) {
  std::vector<ChangedEntry> changed;
  if (translated.stringTable) changed.push_back({kStringTableEntry, &*translated.stringTable});
  if (translated.unitData) changed.push_back({kUnitDataEntry, &*translated.unitData});
  if (translated.skinUnitData) changed.push_back({kSkinUnitDataEntry, &*translated.skinUnitData});
  return changed;
}

// Writes the changed entries into the new map's archive, each stored as the
// old one was.
// A map of which no new map can be made (EditableArchive::open) sets
// `*mapRefused`.
Status writeEntries(const WorkerApply& task, const std::vector<ChangedEntry>& changed,
                    bool* mapRefused) {
  std::unique_ptr<EditableArchive> archive;
  Status status = EditableArchive::open(task.newMapLibraryPath, &archive, mapRefused);
  if (!status.isOk()) return status;
  const int file = task.newMapDescriptor;
  const RawReader readRaw = [file](uint64_t offset, char* bytes, size_t size) {
    return readAllAt(file, offset, bytes, size);
  };
  for (const ChangedEntry& entry : changed) {
    EntryStorage storage;
    status = archive->storageOf(entry.name, readRaw, &storage);
    if (!status.isOk()) return status;
    status = archive->replaceEntry(entry.name, *entry.bytes, storage);
    if (!status.isOk()) return status;
  }
  return archive->close();
}

// The archive library's checks of the new map against the old: every entry
// written passes them, no other entry does worse than in the old map, nor
// does the signature.
Status checkNewArchive(const WorkerApply& task, const std::vector<ChangedEntry>& changed) {
  ArchiveChecks now;
  Status status = checkArchive(task.newMapLibraryPath, true, &now);
  if (!status.isOk()) return Status::error("the new map cannot be checked: " + status.message());
  ArchiveChecks before;
  status = checkArchive(task.mapLibraryPath, false, &before);
  if (!status.isOk()) return Status::error("the map cannot be checked: " + status.message());
  bool beforeEntriesChecked = false;
  for (const auto& [name, errors] : now.entryErrors) {
    if (errors == 0) continue;
    bool written = name == "(listfile)" || name == "(attributes)" || name == "(signature)";
    for (const ChangedEntry& entry : changed) written = written || name == entry.name;
    if (!written) {
      // An entry left as it was may fail as it failed in the old map.
      if (!beforeEntriesChecked) {
        status = checkArchive(task.mapLibraryPath, true, &before);
        if (!status.isOk()) return Status::error("the map cannot be checked: " + status.message());
        beforeEntriesChecked = true;
      }
      const auto old = before.entryErrors.find(name);
      if (old != before.entryErrors.end() && (errors & ~old->second) == 0) continue;
    }
    return Status::error("the new map fails the archive library's check of " + name + ": " +
                         entryErrorWords(errors));
  }
  if (signatureBadness(now.signature) > signatureBadness(before.signature)) {
    return Status::error("the new map's signature does not verify as the map's does");
  }
  return Status::ok();
}

// Writes the changed entries into the new map's archive and checks it; sets
// `*mapRefused` where no new map can be made of the map's archive.
Status writeArchive(const WorkerApply& task, const MapEntries& old,
                    const TranslatedEntries& translated, Worker& worker, bool* mapRefused) {
  const std::vector<ChangedEntry> changed = changedEntries(translated);
  // The new map's bytes are the old map's: as hostile.
  const Worker::GuardedRead guarded = worker.guardRead();
  Status status = writeEntries(task, changed, mapRefused);
  if (status.isOk()) status = checkNewArchive(task, changed);
  if (!status.isOk()) return status;
  MapEntries fresh;
  status = readMapEntries(task.newMapLibraryPath, &fresh);
  if (!status.isOk()) return Status::error("the new map cannot be read back: " + status.message());
  return checkNewReport(task, old, fresh, translated);
}

// Writes every entry of a folder map into the new folder's files, changed
// or not, in the order that the map reads them, and reads them back.
Status writeFolderEntries(const WorkerApply& task, const MapEntries& old,
                          const TranslatedEntries& translated, MapEntries* fresh) {
  struct FolderEntry {
    const EntryBytes* old;
    const std::optional<std::string>* translated;
    EntryBytes* fresh;
  };
  std::vector<FolderEntry> entries = {
      {&old.unitData, &translated.unitData, &fresh->unitData},
      {&old.stringTable, &translated.stringTable, &fresh->stringTable}};
  if (old.skinUnitData) {
    entries.push_back(
        {&*old.skinUnitData, &translated.skinUnitData, &fresh->skinUnitData.emplace()});
  }
  for (size_t i = 0; i < entries.size() && i < task.newEntryFiles.size(); ++i) {
    const FolderEntry& entry = entries[i];
    const std::string_view bytes = *entry.translated ? **entry.translated : entry.old->view();
    const int file = task.newEntryFiles[i];
    if (!writeAll(file, bytes)) {
      return Status::error("cannot write its entries: " + errnoWords(errno));
    }
    Status status = allocateEntry("the new entry", bytes.size(), entry.fresh);
    if (!status.isOk()) return status;
    entry.fresh->size = bytes.size();
    if (!readAllAt(file, 0, entry.fresh->data.get(), bytes.size())) {
      return Status::error("cannot read its entries back");
    }
  }
  return Status::ok();
}

}  // namespace

int applyInWorker(const WorkerApply& task, MapSource& map, Worker& worker) {
  MapEntries old;
  Status status = Status::ok();
  {
    // An archive's entries are read from its copy, the new map's file, so
    // that what is changed is what is read, whatever happens to the map.
    const Worker::GuardedRead guarded = worker.guardRead();
    status =
        task.newEntryFiles.empty() ? readMapEntries(task.newMapLibraryPath, &old) : map.read(&old);
  }
  if (!status.isOk()) {
    writeError(task.mapPath, status.message());
    return status.exitStatus();
  }
  TranslatableEntries entries;
  entries.stringTable = old.stringTable.view();
  entries.unitData = old.unitData.view();
  if (old.skinUnitData) entries.skinUnitData = old.skinUnitData->view();
  TranslatedEntries translated;
  const RecordError refused = applyTranslations(*task.translations, entries, &translated);
  if (!refused.ok()) {
    writeError(task.translationsPath + ":" + std::to_string(refused.line), refused.why);
    return kExitFailure;
  }

  bool mapRefused = false;
  if (!task.newEntryFiles.empty()) {
    MapEntries fresh;
    status = writeFolderEntries(task, old, translated, &fresh);
    if (status.isOk()) status = checkNewReport(task, old, fresh, translated);
  } else {
    status = writeArchive(task, old, translated, worker, &mapRefused);
  }
  if (!status.isOk()) {
    writeError(mapRefused ? task.mapPath : task.newMapPath, status.message());
    return kExitFailure;
  }
  if (!worker.tellNewMapChecked()) {
    writeError(task.newMapPath, "cannot tell that the new map is checked");
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace unitnames
