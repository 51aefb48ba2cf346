// An SQLite VFS, made the process's default while it lives, that fails the
// deletion of a rollback journal once when armed: the deletion is a commit's
// point of no return, so a commit can be made to fail just after it (the
// journal is gone: committed, yet the COMMIT reports an I/O error) or just
// before it (the journal stays: the next session rolls the transaction back).
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace gateway::testing_data {

class FailingJournalVfs {
 public:
  enum class Failure { kNone, kAfterDelete, kInsteadOfDelete };

  FailingJournalVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    if (base_ == nullptr) throw std::runtime_error("FailingJournalVfs: no default VFS");
    shim_ = *base_;
    shim_.zName = "failing-journal";
    shim_.xDelete = &Delete;  // pAppData stays the base VFS's own: its methods read it
    current_ = this;
    if (sqlite3_vfs_register(&shim_, 1) != SQLITE_OK) {
      throw std::runtime_error("FailingJournalVfs: cannot register");
    }
  }
  ~FailingJournalVfs() {
    sqlite3_vfs_unregister(&shim_);
    current_ = nullptr;
    sqlite3_vfs_register(base_, 1);
  }
  FailingJournalVfs(const FailingJournalVfs&) = delete;
  FailingJournalVfs& operator=(const FailingJournalVfs&) = delete;

  // The next journal deletion fails so.
  void Arm(Failure failure) { armed_ = failure; }
  // True once the armed failure has happened.
  bool Fired() const { return armed_ == Failure::kNone; }

 private:
  static int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
    FailingJournalVfs& self = *current_;
    const size_t length = std::strlen(name);
    const bool journal = length > 8 && std::strcmp(name + length - 8, "-journal") == 0;
    const Failure failure = journal ? self.armed_.exchange(Failure::kNone) : Failure::kNone;
    if (failure == Failure::kInsteadOfDelete) return SQLITE_IOERR_DELETE;
    const int rc = self.base_->xDelete(self.base_, name, sync_dir);
    return failure == Failure::kAfterDelete ? SQLITE_IOERR_DIR_FSYNC : rc;
  }

  static inline FailingJournalVfs* current_ = nullptr;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs shim_{};
  std::atomic<Failure> armed_{Failure::kNone};
};

}  // namespace gateway::testing_data
