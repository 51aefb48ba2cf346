// The company databases one SQLite connection has attached, known by the file
// each one is (device and inode), not by the name it was reached under. A
// company row may name the main database's own file, or two rows may name
// one file through a link: attached a second time, the same file would be
// two databases to SQLite, and a hand-over's write lock on the one would wait
// for the lock it holds on the other. Such a name gets the schema that
// already is that file instead. Shared by the SQLite driver and by the ODBC
// driver when it reaches SQLite.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gateway {

class SqliteCompanyFiles {
 public:
  // Runs an ATTACH statement on the connection; raises when it fails.
  using Attach = std::function<void(const std::string& statement, const std::string& file)>;

  // The text that stands for "$$" for the company database `database`: the
  // prefix of the schema that is its file ("<folder of main_file>/
  // <database>.db"): "main." when that is the main database, the prefix of an
  // attached schema that is that file, or, after attaching the file under its
  // own name through `attach`, that name's prefix. Raises EDatabaseError for
  // a name that cannot be a company database or a file that does not exist.
  std::string Prefix(const std::string& main_file, std::string_view database,
                     const Attach& attach);

  // The attached files for messages ("'a.db', 'b.db'"); empty when none.
  const std::string& Described() const { return described_; }
  // Every attached schema with its file, in the order they were attached.
  const std::vector<std::pair<std::string, std::string>>& SchemaFiles() const {
    return schema_files_;
  }

 private:
  struct Known {
    dev_t device;
    ino_t inode;
    std::string prefix;
  };
  std::vector<Known> known_;
  // Every name asked for with its prefix: a name is looked up once.
  std::vector<std::pair<std::string, std::string>> names_;
  std::vector<std::pair<std::string, std::string>> schema_files_;
  std::string described_;
};

}  // namespace gateway
