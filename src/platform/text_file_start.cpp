// The start of a text stream: access, sharing, byte-order mark, position.
#include "platform/text_file_start.h"

namespace qz::os {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

// Reads the byte-order mark at the start of a file just opened (so at offset
// 0): the encoding it names and its length in bytes; UTF-16 and 0 when there is
// none.
StreamEncoding read_bom(FileHandle file, int64_t* length) noexcept {
  unsigned char head[3] = {0, 0, 0};
  size_t got = 0;
  *length = 0;
  if (!read_file(file, head, sizeof head, &got)) {
    return StreamEncoding::kUtf16;
  }
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    *length = 2;
    return StreamEncoding::kUtf16;
  }
  if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    *length = 3;
    return StreamEncoding::kUtf8;
  }
  return StreamEncoding::kUtf16;
}

}  // namespace

FileHandle start_text_file(const WCHAR* path, const TextStreamMode& mode, StreamEncoding* encoding,
                           FsError* error, uint64_t* size_before) noexcept {
  // A read-only stream shares with readers; any stream that writes shares with
  // nobody. Streams that write also read, to find a byte-order mark or a final
  // Ctrl-Z.
  const bool read_only = mode.how == TextOpen::kRead && !mode.update;
  const unsigned access = read_only ? kAccessRead : kAccessRead | kAccessWrite;
  const unsigned share = read_only ? kShareRead : kShareNone;
  Disposition disposition = Disposition::kOpenExisting;
  if (mode.how == TextOpen::kWrite) disposition = Disposition::kCreateAlways;
  if (mode.how == TextOpen::kAppend) disposition = Disposition::kOpenAlways;
  FileHandle file = open_file(path, access, share, disposition, error);
  if (!file) return nullptr;
  if (size_before && !file_size(file, size_before)) {
    close_file(file);
    if (error) *error = FsError::kOther;
    return nullptr;
  }

  // The size matters to a Unicode stream (a byte-order mark to write or read)
  // and to appending with reading (a final Ctrl-Z); a narrow stream that only
  // reads or writes starts at offset 0, where the open leaves it.
  *encoding = StreamEncoding::kNarrow;
  const bool ctrl_z_matters = mode.how == TextOpen::kAppend && mode.update;
  bool ok = true;
  if (mode.unicode || ctrl_z_matters) {
    uint64_t size = 0;
    ok = file_size(file, &size);
    int64_t start = 0;
    bool moved = false;
    if (ok && mode.unicode) {
      *encoding = StreamEncoding::kUtf16;
      if (size == 0 && (mode.how != TextOpen::kRead || mode.update)) {
        // Written at offset 0, which leaves the file where its text begins.
        static const unsigned char kBom[2] = {0xFF, 0xFE};
        size_t done = 0;
        ok = write_file(file, kBom, sizeof kBom, &done) && done == sizeof kBom;
      } else if (size > 0) {
        *encoding = read_bom(file, &start);
        moved = true;
      }
    } else if (ok && size > 0) {
      // Appending with reading drops a Ctrl-Z that ends the file, so that what
      // is appended can be read back.
      unsigned char last = 0;
      size_t got = 0;
      moved = true;
      // A last byte that cannot be read fails the open: appending behind a
      // Ctrl-Z that stays would hide the text from every reader.
      ok = seek_file(file, static_cast<int64_t>(size) - 1, Whence::kBegin) && read_file(file, &last, 1, &got);
      if (ok && got == 1 && last == kCtrlZ)
        ok = seek_file(file, static_cast<int64_t>(size) - 1, Whence::kBegin) && truncate_file(file);
    }
    if (ok && moved) ok = seek_file(file, start, Whence::kBegin);
  }
  if (!ok) {
    close_file(file);
    if (error) *error = FsError::kOther;
    return nullptr;
  }
  return file;
}

}  // namespace qz::os
