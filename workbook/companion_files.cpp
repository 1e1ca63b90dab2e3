#include "workbook/companion_files.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/sys/wide_text.h"
#include "workbook/backup_copy.h"

namespace korvan {

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A file name as the folder tells it apart: Windows ignores letter case.
std::string NameKey(const std::filesystem::path& name) {
#ifdef _WIN32
  return LowerAscii(Utf8OfPath(name));
#else
  return Utf8OfPath(name);
#endif
}

// The extensions of the files another workbook of the same stem may have.
bool IsWorkbookExtension(const std::string& extension) {
  const std::string lower = LowerAscii(extension);
  return lower == ".xls" || lower == ".xlsx" || lower == ".xlsm";
}

// ".yyyy-mm.log"
bool IsLogSuffix(std::string_view rest) {
  if (rest.size() != 12 || rest[0] != '.' || rest[5] != '-' || !rest.ends_with(".log")) {
    return false;
  }
  for (std::size_t i : {1, 2, 3, 4, 6, 7}) {
    if (rest[i] < '0' || rest[i] > '9') return false;
  }
  return true;
}

// Whether `name` is a companion file of the whole file name `whole`.
bool IsCompanionOf(std::string_view name, std::string_view whole) {
  if (!name.starts_with(whole)) return false;
  const std::string_view rest = name.substr(whole.size());
  return rest == kHistorySuffix || rest == kReportSuffix || rest == kKeptPagesSuffix ||
         IsLogSuffix(rest);
}

// A workbook of the stem and what its folder shows of it.
struct StemWorkbook {
  std::string name;  // file name
  bool whole_named = false;
  bool saved_before = false;
};

}  // namespace

std::filesystem::path FolderOf(const std::string& path) {
  const std::filesystem::path file = FsPath(path);
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool CompanionStemIsPlain(const std::string& workbook) {
  const std::filesystem::path path = FsPath(workbook);
  const std::string stem = NameKey(path.stem());
  const std::string own = NameKey(path.filename());
  if (path.extension().empty()) return true;

  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderOf(workbook), ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(NameKey(it->path().filename()));
  }
  std::vector<StemWorkbook> stem_books;
  for (const std::string& name : names) {
    const std::filesystem::path file = FsPath(name);
    if (name != own &&
        (NameKey(file.stem()) != stem || !IsWorkbookExtension(Utf8OfPath(file.extension())))) {
      continue;
    }
    StemWorkbook book{name};
    const std::string backup = BackupPath(name);
    for (const std::string& other : names) {
      book.whole_named = book.whole_named || IsCompanionOf(other, name);
      book.saved_before = book.saved_before || other == backup;
    }
    stem_books.push_back(std::move(book));
  }
  const auto self = std::find_if(stem_books.begin(), stem_books.end(),
                                 [&own](const StemWorkbook& b) { return b.name == own; });
  if (self != stem_books.end() && self->whole_named) return false;
  // The stem goes to one of the workbooks not yet using their whole names.
  std::erase_if(stem_books, [](const StemWorkbook& b) { return b.whole_named; });
  if (stem_books.size() <= 1) return true;
  const bool any_saved = std::any_of(stem_books.begin(), stem_books.end(),
                                     [](const StemWorkbook& b) { return b.saved_before; });
  std::string owner;
  for (const StemWorkbook& book : stem_books) {
    if (any_saved && !book.saved_before) continue;
    if (owner.empty() || book.name < owner) owner = book.name;
  }
  return owner == own;
}

std::string CompanionStem(const std::string& workbook) {
  const std::filesystem::path path = FsPath(workbook);
  return Utf8OfPath(CompanionStemIsPlain(workbook) ? path.stem() : path.filename());
}

std::string CompanionPath(const std::string& workbook, std::string_view suffix) {
  std::filesystem::path path = FsPath(workbook);
  path.replace_filename(FsPath(CompanionStem(workbook) + std::string(suffix)));
  return Utf8OfPath(path);
}

}  // namespace korvan
