// layout/store.h: the user's layouts in layouts.json, one of them active.
//
// The file goes through the program's one store mechanism: a damaged file is set aside as
// layouts.json.corrupt (numbered, never over an earlier copy) and the built-in layouts take
// its place; each change holds the store's lock; the file is replaced whole. A file of which
// only some layouts cannot be read (a later version's, a hand edit) keeps the others: it is
// set aside whole all the same and the others are written back in its place; the layouts
// left out are named with the kept file. A store that holds no layouts is the built-in one,
// and loading never writes it.
//   auto saved = layout::save_layout_in_store(paths.layouts_path, layout);
#pragma once
#include <string>
#include <vector>

#include "records/layout.h"
#include "result.h"

namespace dravolint::layout {

// The stored layouts, or the built-in ones when there are none or the file is damaged. A file
// read in part while another writer holds its lock stays in place for now: the layouts that
// read come back, and `left_in_place`, where given, hears the names of those left out.
records::LayoutStore load_layout_store(const std::string& path,
                                       std::vector<std::string>* left_in_place = nullptr);

// As load_layout_store, but a file that does not read at all while another writer holds its
// lock stays in place and answers the busy words, never the built-ins as if they were saved.
Result<records::LayoutStore> read_layout_store(const std::string& path,
                                               std::vector<std::string>* left_in_place = nullptr);

// Writes `store` whole in its indented form: "create data dir: {}" or the writer's text.
Status save_layout_store(const std::string& path, const records::LayoutStore& store);

// Checks `layout` (validate_layout's text, nothing touched), then replaces the stored
// layout of exactly that name in place or appends it, makes it active and saves.
Result<records::LayoutStore> save_layout_in_store(const std::string& path,
                                                  const records::Layout& layout);

// Removes every layout named exactly `name`; an emptied list gets "By file type" back; when
// `name` was active the first layout becomes active. Saved even when nothing matched.
Result<records::LayoutStore> delete_layout_from_store(const std::string& path,
                                                      const std::string& name);

// Makes the stored layout named exactly `name` active and saves; an unknown name returns the
// store unchanged and writes nothing (the busy words when the store did not read while
// another writer held it).
Result<records::LayoutStore> set_active_layout_in_store(const std::string& path,
                                                        const std::string& name);

}  // namespace dravolint::layout
