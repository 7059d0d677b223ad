// journal/keys.h: where a path is, whatever its spelling. Private to journal/.
//
// One folder is often reached several ways: through a link in the home folder and from its
// real place, through a bind mount, after an ancestor was renamed and renamed back. The
// journal keeps every path as it was sent (for showing) and beside it its place: the identity
// of its folder (platform::identity_text: the disk, the inode and its generation), a '/', then
// its name. Two rows name the same file exactly when their places are equal, so a later
// batch's claim on a path is found by one indexed look-up, however the two batches reached
// the folder; and a copy of the folder, another disk or a folder made anew is another place.
//   FolderPlaces places;
//   const auto at = places.of("/home/me/job/./plan.dwg");  // "u3f…:1835012:77/plan.dwg"
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folder_identity.h"
#include "platform/fs.h"

namespace dravolint::journal {

// The key of `path` from its text alone: "." steps and repeated slashes dropped, each ".."
// taking the component before it.
std::string lexical_key(const std::string& path);

// `path` with its deepest existing folder resolved through every link and the levels below
// it that do not exist taken lexically: how two spellings of one missing folder are matched.
std::string resolved_key(const std::string& path);

// A place: the folder's identity text, '/', the name.
std::string place_text(std::string_view folder_id, std::string_view name);

// The folder identity a row written before identities were kept is given for a folder that
// no longer exists: the folder's path, lexically, behind "p:" (its '/' written as 0x1F, so
// the text holds none). Rows of one missing folder still match each other.
std::string stand_in_folder_id(const std::string& folder);

// What a removed folder's identity becomes where the disk may give it to the next folder made
// (journal/folder_log.h): this, then when and which, then the identity it had. No folder's
// identity begins so, and none is ever found standing under it.
inline constexpr std::string_view kRetiredPrefix = "g:";

// Whether `folder_id` names a folder for certain (not a stand-in, not unknown).
bool is_real_folder_id(std::string_view folder_id);

// A moved file's own identity as its row keeps it:
// "<device>:<inode>:<birth ns>:<size>:<modified ns>:<planned ns>", the birth "-" where the file
// system keeps none; the last is when the batch was planned, on the clock the kernel stamps
// births with. Rows written by earlier versions keep the first three parts only.
std::string file_id_text(const platform::SizedFile& file, std::int64_t planned_ns);

// The kernel's coarse clock, which it stamps births with, in nanoseconds since the epoch: a
// file born after this was read has a later birth, never an equal one.
std::int64_t birth_clock_ns();

// What a row recorded of its file (file_id_text), parts it did not keep left out.
struct RecordedFile {
  std::uint64_t inode = 0;
  std::optional<std::int64_t> born_ns;
  // Present together, in rows of this version's form only.
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified_ns;
  std::optional<std::int64_t> planned_ns;
};
std::optional<RecordedFile> parse_file_id(std::string_view text);

// What stands at a name now, as one statx gives it (platform::file_links_in).
struct FileNow {
  std::uint64_t inode = 0;
  std::optional<std::int64_t> born_ns;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  // The disk numbers its files itself and keeps a file's number through a rename (ext4,
  // btrfs, XFS, tmpfs): another number there is another file. Not FUSE shares (they number
  // names afresh), FAT, SMB, nor overlayfs (a copy-up may take the upper layer's number).
  bool keeps_numbers = false;
};
FileNow file_now(const platform::FileLinks& links, bool keeps_numbers = false);

// Whether the file standing at a name is the one a row moved, by what proves it:
// - its inode and its birth, both known and equal: the very file, whatever happened to it since;
// - born before the batch was planned: never the batch's file, nor a save of it;
// - its size and modification time as recorded: the batch's file, untouched since, whatever its
//   inode number now (a rename keeps both on every disk; SFTP and GVFS number a name afresh,
//   overlayfs gives a copied-up file a new birth), except on a disk that keeps its numbers
//   (FileNow::keeps_numbers): there another number is another file, however alike (a copy
//   made in the same second, a time copied with `touch -r`);
// - born after the batch, in a folder the disk tells apart (`folder_proven`: the batch's own
//   folder, known by a generation): a drawing saved since (CAD writes a new file and renames it
//   over the name);
// - anything else: the disk cannot tell (no birth time, and an inode number alone proves
//   nothing: where no birth is kept, a freed number is given out again at once).
// `surely` asks for the first proof alone where the folder is not the batch's own on a disk
// whose folders keep their identity (a copy made with `cp -a` keeps sizes and times); on a
// disk without birth times, for the inode number with the size and time as recorded (the
// copy's files were made while the originals stood, on other numbers).
// A row of an earlier version (no size or modification time kept) is answered as then: its
// inode, and its birth where both sides know it.
enum class FileProof { batch_file, other_file, cannot_tell };
FileProof prove_file(std::string_view recorded, const FileNow& now, bool folder_proven,
                     bool surely = false);

// Whether a row's record keeps the size and modification time (this version's form).
bool records_contents(std::string_view recorded);

// Whether the folder identity `folder_id` (platform::identity_text) carries an inode
// generation: where it does not, a folder removed and made again with its old inode number
// (overlayfs, FUSE) reads the same as the old one.
bool names_generation(std::string_view folder_id);

// Whether the folder identity `folder_id` knows its folder by what its mount serves and the
// path below it (platform::FolderIdentity::served), not by numbers the disk keeps.
bool is_known_by_place(std::string_view folder_id);

// The identity a retired one (kRetiredPrefix) was before it was retired; any other as it is.
std::string_view unretired(std::string_view folder_id);

// `place` with the mount its folder was reached through left out ("d<dev>@<mount>:..." as
// "d<dev>:..."): one folder of a disk that does not name itself, reached through two mounts
// of it (a bind mount), has one such key. Other places come back as they are.
std::string place_without_mount(std::string_view place);

// The identities of one batch's folders, each folder opened once however many of its files
// the batch names. A folder is as its path names it (links followed).
class FolderPlaces {
 public:
  // The identity of `folder`; nullopt when it does not exist or cannot be opened.
  std::optional<std::string> folder_id(const std::string& folder);
  // The place of `path`; nullopt when its folder does not exist.
  std::optional<std::string> of(const std::string& path);

 private:
  // What folder_id gives, as held: asked by a view into a row's path, copied for no row.
  const std::optional<std::string>& known_id(std::string_view folder);
  std::map<std::string, std::optional<std::string>, std::less<>> folders_;
  platform::DiskFacts disks_;
};

// The identity text of a folder held open, cached by device and inode for one operation.
class HeldFolderIds {
 public:
  const std::string& of(const platform::OpenFolder& folder);
  // Whether the folder's disk numbers its files itself and keeps a file's number through a
  // rename (FileNow::keeps_numbers).
  bool keeps_numbers(const platform::OpenFolder& folder);
  // Whether the folder lies on a FUSE mount: its program (sshfs keeps what it read by path for
  // 20 s) and the kernel may answer from what they read before another mount or the server
  // changed the name.
  bool on_fuse(const platform::OpenFolder& folder);

 private:
  struct Known {
    std::string text;
    bool keeps_numbers = false;
    bool on_fuse = false;
  };
  const Known& known(const platform::OpenFolder& folder);
  std::map<platform::FileId, Known> ids_;
  platform::DiskFacts disks_;
};

}  // namespace dravolint::journal
