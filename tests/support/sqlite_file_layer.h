#pragma once

// A layer in front of SQLite's own file layer, for tests that make the journal's disk fail or
// its writer die at a chosen write: every call goes through to the real file, except that
// writes and syncs go to the hooks given, which call the real file themselves when they let the
// call through. Made SQLite's default in a forked child only, before the journal is opened.

#include <sqlite3.h>

namespace dravolint::testing::file_layer {

// `real` is the real layer's file; a hook answers as the real call would.
using WriteHook = int (*)(sqlite3_file* real, const void* data, int amount, sqlite3_int64 offset);
using SyncHook = int (*)(sqlite3_file* real, int flags);

inline sqlite3_vfs* real_vfs = nullptr;
inline sqlite3_vfs layer_vfs;
inline sqlite3_io_methods layer_methods;
inline WriteHook write_hook = nullptr;
inline SyncHook sync_hook = nullptr;

struct LayerFile {
  sqlite3_file base;
  sqlite3_file* real;  // the real layer's file, right after this struct
};
inline sqlite3_file* real_of(sqlite3_file* f) {
  return reinterpret_cast<LayerFile*>(f)->real;
}

inline int layer_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                      int* out) {
  auto* layer = reinterpret_cast<LayerFile*>(file);
  layer->real = reinterpret_cast<sqlite3_file*>(layer + 1);
  layer->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, layer->real, flags, out);
  if (layer->real->pMethods == nullptr) return rc;
  sqlite3_io_methods& m = layer_methods;
  m.iVersion = layer->real->pMethods->iVersion;
  m.xClose = [](sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); };
  m.xRead = [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
    return real_of(f)->pMethods->xRead(real_of(f), d, n, o);
  };
  m.xWrite = [](sqlite3_file* f, const void* d, int n, sqlite3_int64 o) {
    return write_hook ? write_hook(real_of(f), d, n, o)
                      : real_of(f)->pMethods->xWrite(real_of(f), d, n, o);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
  };
  m.xSync = [](sqlite3_file* f, int flags) {
    return sync_hook ? sync_hook(real_of(f), flags)
                     : real_of(f)->pMethods->xSync(real_of(f), flags);
  };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
  };
  m.xLock = [](sqlite3_file* f, int lock) { return real_of(f)->pMethods->xLock(real_of(f), lock); };
  m.xUnlock = [](sqlite3_file* f, int lock) {
    return real_of(f)->pMethods->xUnlock(real_of(f), lock);
  };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
  };
  m.xSectorSize = [](sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) {
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
  };
  m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, p);
  };
  m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
  };
  m.xShmBarrier = [](sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); };
  m.xShmUnmap = [](sqlite3_file* f, int remove) {
    return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
  };
  m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
  };
  m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
    return real_of(f)->pMethods->xUnfetch(real_of(f), o, p);
  };
  layer->base.pMethods = &layer_methods;
  return rc;
}

// In a forked child only: the layer, named `name`, becomes SQLite's default.
inline void install(const char* name, WriteHook write, SyncHook sync) {
  write_hook = write;
  sync_hook = sync;
  real_vfs = sqlite3_vfs_find(nullptr);
  layer_vfs = *real_vfs;
  layer_vfs.zName = name;
  layer_vfs.szOsFile = static_cast<int>(sizeof(LayerFile)) + real_vfs->szOsFile;
  layer_vfs.xOpen = layer_open;
  layer_vfs.pNext = nullptr;
  sqlite3_vfs_register(&layer_vfs, 1);
}

}  // namespace dravolint::testing::file_layer
