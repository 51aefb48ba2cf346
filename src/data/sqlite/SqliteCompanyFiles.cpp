/*
 * Resolves a company database name to the schema prefix that stands for "$$", attaching its file
 * only when no schema of this connection already is that file. A name already asked for gets its
 * earlier answer. Otherwise the file must exist, and it is compared by device and inode with the
 * main file and then with the files attached so far. Only when neither matches is it attached
 * under its own name.
 */
#include "data/sqlite/SqliteCompanyFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "config/Errors.h"
#include "data/sqlite/SqliteTypes.h"

namespace gateway {

std::string SqliteCompanyFiles::Prefix(const std::string& main_file, std::string_view database,
                                       const Attach& attach) {
  for (const auto& [name, prefix] : names_) {
    if (name == database) return prefix;
  }
  CheckCompanyDatabaseName(database);
  const std::string file = CompanyDatabaseFile(main_file, database);
  const std::string refused = "Cannot attach the company database '" + std::string(database) + "': ";
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    const int error = errno;
    throw EDatabaseError(refused + "the file '" + file + "' " +
                         (error == ENOENT ? std::string("does not exist") : std::strerror(error)));
  }
  struct stat main_info {};
  std::string prefix;
  if (::stat(main_file.c_str(), &main_info) == 0 && main_info.st_dev == info.st_dev &&
      main_info.st_ino == info.st_ino) {
    prefix = SqliteSchemaPrefix("main");
  }
  // The first match wins: the prefix.empty() test keeps a later entry from replacing a prefix
  // already found.
  for (const Known& known : known_) {
    if (prefix.empty() && known.device == info.st_dev && known.inode == info.st_ino) {
      prefix = known.prefix;
    }
  }
  if (prefix.empty()) {
    // Attach raises before anything is recorded, so a failed ATTACH leaves no entry and the name
    // is tried afresh on the next call.
    attach(SqliteAttachStatement(file, database), file);
    prefix = SqliteSchemaPrefix(database);
    known_.push_back({info.st_dev, info.st_ino, prefix});
    schema_files_.emplace_back(database, file);
    described_ += (described_.empty() ? "'" : ", '") + file + "'";
  }
  names_.emplace_back(database, prefix);
  return prefix;
}

}  // namespace gateway
