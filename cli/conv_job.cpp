/*
 * Moves text through a fixed ring of slots: the calling thread reads a chunk into a slot, a worker
 * converts or checks it, and the calling thread takes the slots back in reading order, so output
 * and findings keep the order of the input. A chunk counts lines and columns from its own start,
 * and the calling thread adds the totals of the chunks before it. This rests on the reader cutting
 * between characters and keeping CR LF together, so that a chunk can be handled as a complete
 * text. With one processor the same steps run on the calling thread.
 */
#include "conv_job.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "runtime/utf.h"
#include "system.h"

namespace cli {

namespace {

constexpr size_t kChunk = size_t{1} << 19;  // input bytes per chunk
constexpr unsigned kMaxWorkers = 8;
constexpr size_t kKeptFindings = 16384;  // findings a chunk holds at most; more are found again
// Small because converting a span can cost its full length even when a problem sits near its
// start: codec_span converts all of it before it looks at the problem. With a full-size window
// after each finding, a chunk full of findings would take time quadratic in its size.
constexpr size_t kFirstWindow = 256;     // check: bytes converted after a finding
constexpr uint64_t kProgressThreshold = uint64_t{100} * 1000 * 1000;

// A chunk of input and what became of it. The buffers are WCHAR arrays so that
// UTF-16 text is read and written in place.
// The buffers are left uninitialised, so that only the pages a chunk uses count.
class Buffer {
 public:
  void allocate(size_t units) {
    // new WCHAR[units] without parentheses leaves the elements unset; make_unique would write
    // zeros to all of them and so touch every page.
    data_.reset(new WCHAR[units]);
    units_ = units;
  }
  WCHAR* data() const { return data_.get(); }
  size_t size() const { return units_; }

 private:
  std::unique_ptr<WCHAR[]> data_;
  size_t units_ = 0;
};

// A slot belongs to one thread at a time: to the calling thread until submit, to a worker until
// `done` is set, and to the calling thread again after wait. Only `done` is shared, and the
// workers set it under the mutex of Workers. The buffers are allocated once and reused for chunk
// after chunk.
struct Slot {
  Buffer in;
  Buffer out;
  size_t skip = 0;      // bytes of a byte-order mark before the text
  size_t size = 0;      // bytes of text after them
  uint64_t offset = 0;  // file offset of the text
  bool last = false;    // the file's last chunk
  // Results
  size_t out_size = 0;
  std::vector<Finding> findings;  // offsets, lines and columns relative to the chunk
  uint64_t problems = 0;
  // The dropped findings are still counted in `problems`; run_job processes the chunk a second
  // time if they have to be listed.
  bool overflow = false;  // findings were dropped for want of room
  bool stopped = false;
  uint64_t line_ends = 0;     // LF seen in the chunk
  uint64_t tail_columns = 0;  // characters after the last LF
  bool done = false;

  // For UTF-16 the mark is two bytes long, so the text after it is still aligned for WCHAR access.
  const char* text() const { return reinterpret_cast<const char*>(in.data()) + skip; }
  char* output() { return reinterpret_cast<char*>(out.data()); }
};

// Lines and columns within a chunk, counted forward only.
class Position {
 public:
  Position(Encoding encoding, const char* text) : encoding_(encoding), text_(text) {}

  // Counts the line ends and characters up to byte `to`.
  void advance(size_t to) {
    // Looks for LF bytes with memchr and, for UTF-16, accepts one only at an even distance from
    // pos_ and with a zero byte after it. U+0A00 (bytes 00 0A) fails the first test and U+010A (0A
    // 01) the second. `to` must not be below pos_, and both must lie between characters, or the
    // distances and the character count go wrong.
    const size_t unit = unit_size(encoding_);
    size_t last = SIZE_MAX;
    for (size_t i = pos_; i + unit <= to;) {
      const void* found = std::memchr(text_ + i, '\n', to - i);
      if (found == nullptr) break;
      const size_t at = static_cast<size_t>(static_cast<const char*>(found) - text_);
      if ((at - pos_) % unit == 0 && (unit == 1 || (at + 1 < to && text_[at + 1] == 0))) {
        ++line_;
        last = at;
      }
      i = at + 1;
    }
    if (last != SIZE_MAX) {
      column_ = count_characters(encoding_, text_ + last + unit, to - last - unit);
    } else {
      column_ += count_characters(encoding_, text_ + pos_, to - pos_);
    }
    pos_ = to;
  }
  uint64_t line() const { return line_; }
  uint64_t column() const { return column_; }

 private:
  Encoding encoding_;
  const char* text_;
  size_t pos_ = 0;
  uint64_t line_ = 0, column_ = 0;
};

// `at` must not be smaller than in the previous call with the same `position`, which only moves
// forward. `size` is the end of the text, not the length of the character, and bounds what the
// decoder may look at.
Finding make_finding(const Job& job, const char* text, size_t at, size_t size, Problem problem, Position* position) {
  Finding f;
  position->advance(at);
  f.offset = at;
  f.line = position->line();
  f.column = position->column();
  f.problem = problem;
  // An odd byte is half a unit and cannot be given to the UTF-16 decoder, so its length is set
  // here.
  const size_t length = problem == Problem::odd_byte ? 1 : problem_length(job.from, problem, text + at, size - at);
  f.length = static_cast<unsigned char>(length);
  std::memcpy(f.bytes, text + at, std::min<size_t>(length, sizeof f.bytes));
  f.becomes = replacement_text(job.from, job.to, text + at, length);
  return f;
}

// Line ends of the output changed in place: LF for CR LF, or CR LF for a lone LF.
template <class Unit>
size_t change_line_ends(Unit* data, size_t count, size_t capacity, LineEnds mode) {
  // Shortening can run forwards, since o never passes i. A CR is dropped only when an LF follows
  // it, so a lone CR stays.
  if (mode == LineEnds::lf) {
    size_t o = 0;
    for (size_t i = 0; i < count; ++i) {
      if (data[i] == Unit('\r') && i + 1 < count && data[i + 1] == Unit('\n')) continue;
      data[o++] = data[i];
    }
    return o;
  }
  size_t added = 0;
  for (size_t i = 0; i < count; ++i) {
    if (data[i] == Unit('\n') && (i == 0 || data[i - 1] != Unit('\r'))) ++added;
  }
  // run_job doubles the output buffer for crlf, and at most one CR is added for each unit, so the
  // text fits there.
  if (added == 0 || count + added > capacity) return count;
  // Lengthening runs from the end, so that no unit is overwritten before it has been moved. For
  // "a", LF, "b", CR, LF the count is 5 and one CR is added: the last three units move up by one,
  // LF goes to index 2, the new CR to index 1, and "a" stays at 0.
  size_t o = count + added;
  for (size_t i = count; i-- > 0;) {
    data[--o] = data[i];
    if (data[i] == Unit('\n') && (i == 0 || data[i - 1] != Unit('\r'))) data[--o] = Unit('\r');
  }
  return count + added;
}

// Works on the converted text, where CR and LF are single units in all three encodings; the second
// byte of a Shift-JIS pair is 0x40 or above and cannot be mistaken for them. It relies on the
// chunk not starting with an LF whose CR went out with the chunk before. out_size is in bytes,
// hence the factor 2 for UTF-16.
void apply_line_ends(const Job& job, Slot* slot) {
  if (job.line_ends == LineEnds::keep) return;
  if (job.to == Encoding::utf16) {
    slot->out_size = 2 * change_line_ends(slot->out.data(), slot->out_size / 2, slot->out.size(), job.line_ends);
  } else {
    slot->out_size = change_line_ends(slot->output(), slot->out_size, slot->out.size() * 2, job.line_ends);
  }
}

// Converts or checks one chunk; `keep` takes each finding (check mode).
void process(const Job& job, Slot* slot, const std::function<void(Finding&&)>& keep) {
  const char* text = slot->text();
  // An odd byte at the very end of UTF-16 input is a character of its own.
  const bool odd = job.from == Encoding::utf16 && slot->last && slot->size % 2 == 1;
  const size_t size = slot->size - (odd ? 1 : 0);
  char* out = slot->output();
  const size_t capacity = slot->out.size() * 2;
  Position position(job.from, text);
  slot->out_size = 0;

  if (job.mode == Mode::check) {
    // The first window is the whole chunk, so a chunk without findings takes one conversion. After
    // a finding the window drops to 256 bytes and doubles with each window free of findings: 256,
    // 512, 1024 and so on. The converted text is overwritten each time and not used.
    size_t pos = 0, window = size;
    while (pos < size) {
      const size_t end = std::min(size, pos + window);
      // at_end is true only for a window that reaches the end of the chunk. A character cut by a
      // smaller window is left unread, and the next window starts with it.
      const Span span = convert_span(job.from, job.to, text + pos, end - pos, out, capacity, true, end == size);
      pos += span.read;
      if (span.problem == Problem::none) {
        window = std::min(size, window * 2);
        continue;
      }
      Finding f = make_finding(job, text, pos, size, span.problem, &position);
      pos += f.length;
      ++slot->problems;
      keep(std::move(f));
      window = kFirstWindow;
    }
    if (odd) {
      ++slot->problems;
      keep(make_finding(job, text, size, size + 1, Problem::odd_byte, &position));
    }
  } else {
    const bool stop = job.mode == Mode::strict;
    // at_end is true for any chunk, not just the last, because the reader ends chunks between
    // characters. In strict mode the output holds what precedes the problem, which run_job still
    // writes.
    const Span span = convert_span(job.from, job.to, text, size, out, capacity, stop, true);
    slot->out_size = span.written;
    if (stop && span.problem != Problem::none) {
      slot->stopped = true;
      slot->problems = 1;
      slot->findings.push_back(make_finding(job, text, span.read, size, span.problem, &position));
    } else if (odd) {
      // Reached in strict mode only when the rest of the chunk had no problem, so the stop is at
      // the first one in the text.
      if (stop) {
        slot->stopped = true;
        slot->problems = 1;
        slot->findings.push_back(make_finding(job, text, size, size + 1, Problem::odd_byte, &position));
      } else {
        // Going through the converter gives the replacement in the form of the target encoding. It
        // is appended before the line ends are changed, while out_size is still the plain end of
        // the converted text.
        const WCHAR replacement = 0xFFFD;
        slot->out_size += convert_span(Encoding::utf16, job.to, reinterpret_cast<const char*>(&replacement), 2,
                                       out + slot->out_size, capacity - slot->out_size, false, true)
                              .written;
      }
    }
    apply_line_ends(job, slot);
  }
  // Plain conversion reports no positions, so it skips the cost of counting. After a strict stop
  // no further chunk is placed, and the totals are not needed either.
  if (job.mode != Mode::convert && !slot->stopped) {
    position.advance(slot->size);
    slot->line_ends = position.line();
    slot->tail_columns = position.column();
  }
}

// Worker threads that process slots; with no threads the caller's thread does.
class Workers {
 public:
  Workers(unsigned count, std::function<void(Slot*)> work) : work_(std::move(work)) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { loop(); });
  }
  // Workers leave only when closing_ is set and the queue is empty, so slots still queued are
  // processed before the join returns.
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    has_work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // The caller must have filled the slot and must not touch it again until wait returns. Without
  // threads the work is done here, and the later wait finds `done` already set.
  void submit(Slot* slot) {
    slot->done = false;
    if (threads_.empty()) {
      work_(slot);
      slot->done = true;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(slot);
    }
    has_work_.notify_one();
  }
  void wait(Slot* slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a slot that finished earlier returns at once.
    // Since `done` is set under the same mutex, the results written before it are visible to the
    // caller.
    has_done_.wait(lock, [slot] { return slot->done; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      has_work_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Slot* slot = queue_.front();
      queue_.pop_front();
      // The mutex is released during the work, otherwise the workers would run one after the
      // other.
      lock.unlock();
      work_(slot);
      lock.lock();
      slot->done = true;
      has_done_.notify_all();
    }
  }

  std::function<void(Slot*)> work_;
  std::mutex mutex_;
  std::condition_variable has_work_, has_done_;
  std::deque<Slot*> queue_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Reads one file into chunks that end after a line end, or, in a line longer
// than a chunk, between two characters (never between CR and LF).
class ChunkReader {
 public:
  ChunkReader(const Job& job, FILE* file) : job_(job), file_(file), carry_(kChunk) {}

  // Fills `slot` with the next chunk; false on a read error (errno set).
  bool next(Slot* slot) {
    char* in = reinterpret_cast<char*>(slot->in.data());
    // The rest of the previous chunk comes first, and the file fills up what remains of kChunk, so
    // a chunk is never larger than that.
    std::memcpy(in, carry_.data(), carried_);
    const size_t want = kChunk - carried_;
    const size_t got = std::fread(in + carried_, 1, want, file_);
    if (got < want && std::ferror(file_)) return false;
    // Only a short read shows the end. A file of exactly 524288 bytes ending in LF gives one full
    // chunk and then an empty one with `last` set, so an empty chunk is normal input for process.
    const bool at_end = got < want;
    const size_t size = carried_ + got;
    slot->skip = 0;
    if (first_) {
      first_ = false;
      slot->skip = bom_length(as_bytes(in), size);
    }
    // offset_ is the file position of the first byte in the buffer, mark included. After a UTF-8
    // mark the text starts at offset 3, so reported offsets match the file as it is on disk.
    slot->offset = offset_ + slot->skip;
    slot->last = at_end;
    const size_t cut = at_end ? size : cut_point(in, slot->skip, size);
    slot->size = cut - slot->skip;
    carried_ = size - cut;
    std::memcpy(carry_.data(), in + cut, carried_);
    offset_ += cut;
    return true;
  }
  // To be called after next(). Offset 0 singles out the first chunk with no little-endian mark
  // dropped, so FE FF further on in the text is left alone.
  bool big_endian_mark(const Slot& slot) const {
    const unsigned char* p = as_bytes(reinterpret_cast<const char*>(slot.in.data()));
    return job_.from == Encoding::utf16 && slot.offset == 0 && slot.size >= 2 && p[0] == 0xFE && p[1] == 0xFF;
  }
  uint64_t offset() const { return offset_; }

 private:
  static const unsigned char* as_bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

  size_t bom_length(const unsigned char* p, size_t size) const {
    if (job_.from == Encoding::utf8 && size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 3;
    if (job_.from == Encoding::utf16 && size >= 2 && p[0] == 0xFF && p[1] == 0xFE) return 2;
    return 0;
  }

  // Searches backwards from the last whole unit, so the chunk takes in as many complete lines as
  // it can. The result is a position in the buffer, not a length, and counts the `begin` bytes of
  // the mark.
  size_t cut_point(const char* in, size_t begin, size_t size) {
    const size_t unit = unit_size(job_.from);
    for (size_t i = (size - begin) / unit * unit + begin; i > begin; i -= unit) {
      const size_t at = i - unit;
      if (in[at] == '\n' && (unit == 1 || in[at + 1] == 0)) return i;
    }
    // No line end: the converter says where the last whole character ends.
    const Encoding probe = job_.from == Encoding::utf16 ? Encoding::utf8 : Encoding::utf16;
    // For Shift-JIS a trailing byte may be a lead or a second byte, which only reading from the
    // start can tell. The text is therefore converted with at_end false, the output is thrown
    // away, and the number of bytes read is the cut.
    scratch_.resize(output_capacity(job_.from, probe, kChunk) / 2 + 1);
    size_t cut = begin + convert_span(job_.from, probe, in + begin, size - begin,
                                      reinterpret_cast<char*>(scratch_.data()), scratch_.size() * 2, false, false)
                             .read;
    // A CR at the cut may have its LF in the next chunk, so it is carried over and
    // change_line_ends sees both together. A CR that is the whole chunk is not held back, as the
    // chunk would then be empty.
    if (cut > begin + unit && in[cut - unit] == '\r' && (unit == 1 || in[cut - unit + 1] == 0)) cut -= unit;
    return cut;
  }

  const Job& job_;
  FILE* file_;
  std::vector<char> carry_;  // what followed the last cut
  std::vector<WCHAR> scratch_;
  size_t carried_ = 0;
  uint64_t offset_ = 0;
  bool first_ = true;
};

// Shows "qzutil conv: 42% (420 of 1000 MB)" on a terminal, updated by whole percents.
class ProgressLine {
 public:
  // A total above the threshold is also what keeps the division in update() from dividing by zero.
  explicit ProgressLine(uint64_t total) : total_(total), shown_(total > kProgressThreshold && is_terminal(stderr) ? -1 : -2) {}
  ~ProgressLine() {
    if (shown_ >= 0) write_text(stderr, "\n");
  }
  void update(uint64_t done) {
    if (shown_ == -2) return;
    // Limited to the total, so a file that grows while it is read stays at 100%. `done` counts
    // bytes taken from the file, which is somewhat ahead of what has been written.
    const int percent = static_cast<int>(std::min(done, total_) * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    char line[96];
    // The carriage return goes back to the start of the line, so each text overwrites the one
    // before.
    std::snprintf(line, sizeof line, "\rqzutil conv: %3d%% (%llu of %llu MB)", percent,
                  static_cast<unsigned long long>(std::min(done, total_) / 1000000),
                  static_cast<unsigned long long>(total_ / 1000000));
    write_text(stderr, line);
  }

 private:
  uint64_t total_;
  int shown_;  // -2: no line; -1: none shown yet
};

}  // namespace

std::string hex_bytes(const Finding& finding) {
  std::string text;
  for (size_t i = 0; i < finding.length && i < sizeof finding.bytes; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", i == 0 ? "" : " ", finding.bytes[i]);
    text += b;
  }
  return text;
}

// For a best fit or a missing form the character itself is valid, so it is decoded and named by
// its code point: C3 A9 at offset 3 gives "U+00E9 has no exact Shift-JIS form (byte offset 3: C3
// A9) -> best fit 'e'". For the other problems the bytes stand for no character, and problem_text
// describes them instead.
std::string describe(const Job& job, const Finding& finding) {
  const std::string place = " (byte offset " + std::to_string(finding.offset) + ": " + hex_bytes(finding) + ")";
  if (finding.problem == Problem::best_fit || finding.problem == Problem::no_form) {
    char32_t c = 0;
    if (job.from == Encoding::utf16) {
      WCHAR units[2];
      std::memcpy(units, finding.bytes, sizeof units);
      qz::utf16_decode_step(units, finding.length / 2, true, &c);
    } else {
      qz::utf8_decode_step(finding.bytes, finding.length, true, &c);
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string(code) +
           (finding.problem == Problem::best_fit ? " has no exact Shift-JIS form" : " has no Shift-JIS form") +
           place + " -> " + (finding.problem == Problem::best_fit ? "best fit " : "") + finding.becomes;
  }
  return std::string(problem_text(finding.problem)) + place + " -> " + finding.becomes;
}

// The calling thread does all reading, writing and reporting, and fills every free slot before it
// waits for the oldest. The first failure or strict stop ends the run, and later files are not
// opened.
Outcome run_job(const Job& job, const std::vector<std::string>& names, FILE* out, const std::string& out_name,
                const Report& report) {
  Outcome outcome;
  const unsigned processors = usable_processors();
  const unsigned worker_count = processors <= 1 ? 0 : std::min(processors, kMaxWorkers);
  // Two slots more than workers, so that chunks can wait in the queue while the calling thread is
  // busy with a finished one: 4 processors give 4 workers and 6 slots, 16 give 8 and 10.
  const size_t slot_count = worker_count == 0 ? 1 : worker_count + 2;
  // No chunk needs to keep more findings than may be listed in all: the default of 100 keeps 100,
  // while 0 or 20000 keeps 16384.
  const size_t kept = job.max_listed != 0 && job.max_listed < kKeptFindings ? job.max_listed : kKeptFindings;

  auto work = [&job, kept](Slot* slot) {
    slot->findings.clear();
    slot->problems = 0;
    slot->overflow = false;
    slot->stopped = false;
    process(job, slot, [slot, kept](Finding&& f) {
      if (slot->findings.size() < kept) {
        slot->findings.push_back(std::move(f));
      } else {
        slot->overflow = true;
      }
    });
  };
  std::vector<std::unique_ptr<Slot>> slots;
  // For Shift-JIS to UTF-8 the capacity is 3 * 524288 + 8 = 1572872 bytes, or 786437 units with
  // the spare one. For crlf it is doubled, since a text of nothing but LF doubles in length.
  const size_t out_units = (output_capacity(job.from, job.to, kChunk) * (job.line_ends == LineEnds::crlf ? 2 : 1)) / 2 + 1;
  for (size_t i = 0; i < slot_count; ++i) {
    slots.push_back(std::make_unique<Slot>());
    slots.back()->in.allocate(kChunk / 2 + 2);
    slots.back()->out.allocate(job.mode == Mode::check ? (output_capacity(job.from, job.to, kChunk) / 2 + 1) : out_units);
  }
  // Declared after `slots`, so it is destroyed first and its threads are joined before the slots
  // they use are freed.
  Workers workers(worker_count, work);

  auto write = [&](const char* data, size_t size) {
    if (size == 0 || std::fwrite(data, 1, size, out) == size) return true;
    outcome.failed = true;
    outcome.error = "write error on " + out_name + ": " + error_text(errno);
    return false;
  };
  // Written once for the whole output, before the first file; marks at the start of the inputs are
  // dropped by ChunkReader, so none ends up in the middle.
  if (job.bom && job.mode != Mode::check) {
    if (!write(job.to == Encoding::utf8 ? "\xEF\xBB\xBF" : "\xFF\xFE", job.to == Encoding::utf8 ? 3 : 2)) return outcome;
  }

  for (const std::string& name : names) {
    const bool is_stdin = name == "-";
    const std::string shown = is_stdin ? "<stdin>" : name;
    FILE* file = is_stdin ? stdin : open_file(name, "rb");
    if (file == nullptr) {
      outcome.failed = true;
      outcome.error = "cannot open '" + name + "': " + error_text(errno);
      break;
    }
    ChunkReader reader(job, file);
    ProgressLine progress(regular_file_size(file));
    // Line ends in the chunks already taken back, and characters of the still open line in them.
    // Both start at zero for each file.
    uint64_t line_base = 0, carry_columns = 0;
    std::deque<Slot*> in_flight;
    size_t next_slot = 0;
    bool reading = true, stop = false;
    while (!stop && (reading || !in_flight.empty())) {
      if (reading && in_flight.size() < slot_count) {
        // The slots are used in turn and taken back in the same turn, so with fewer than
        // slot_count in flight the next one is free.
        Slot* slot = slots[next_slot++ % slot_count].get();
        if (!reader.next(slot)) {
          outcome.failed = true;
          outcome.error = "read error on '" + shown + "': " + error_text(errno);
          stop = true;
          break;
        }
        if (reader.big_endian_mark(*slot)) {
          outcome.failed = true;
          outcome.error = shown + ": the input starts with a big-endian byte-order mark; only UTF-16LE is read";
          stop = true;
          break;
        }
        reading = !slot->last;
        outcome.bytes += slot->skip + slot->size;
        workers.submit(slot);
        in_flight.push_back(slot);
        continue;
      }
      Slot* slot = in_flight.front();
      in_flight.pop_front();
      workers.wait(slot);
      auto place = [&](Finding f) {
        f.column = (f.line == 0 ? carry_columns + f.column : f.column) + 1;
        f.line = line_base + f.line + 1;
        f.offset += slot->offset;
        return f;
      };
      if (job.mode == Mode::check) {
        // Added before the chunk may be processed again below, because the second pass raises
        // slot->problems once more.
        outcome.problems += slot->problems;
        auto list = [&](Finding&& f) {
          if (job.max_listed != 0 && outcome.listed >= job.max_listed) return;
          ++outcome.listed;
          report(shown, place(std::move(f)));
        };
        // With a limit of 20000 and 30000 findings in the first chunk, 16384 were kept and more
        // are wanted, so the chunk is processed again on this thread and `list` stops at 20000. If
        // the kept ones already reach the limit, no second pass is made.
        if (slot->overflow && (job.max_listed == 0 || outcome.listed + slot->findings.size() < job.max_listed)) {
          process(job, slot, list);  // again, listing as it goes
        } else {
          for (Finding& f : slot->findings) list(std::move(f));
        }
      } else if (!write(slot->output(), slot->out_size)) {
        stop = true;
      } else if (slot->stopped) {
        outcome.stopped = true;
        outcome.problems = 1;
        outcome.stopped_in = shown;
        outcome.first = place(slot->findings.front());
        stop = true;
      }
      // Must come after the findings are placed, as they need the totals of the chunks before this
      // one. A chunk without a line end only lengthens the open line.
      if (slot->line_ends > 0) {
        line_base += slot->line_ends;
        carry_columns = slot->tail_columns;
      } else {
        carry_columns += slot->tail_columns;
      }
      progress.update(reader.offset());
    }
    for (Slot* slot : in_flight) workers.wait(slot);  // work that a stop left behind
    if (!is_stdin) std::fclose(file);
    if (stop) break;
  }
  // Buffered output may fail as late as here. An earlier failure is kept, as its message names the
  // first cause.
  if (!outcome.failed && job.mode != Mode::check && std::fflush(out) != 0) {
    outcome.failed = true;
    outcome.error = "write error on " + out_name + ": " + error_text(errno);
  }
  return outcome;
}

}  // namespace cli
