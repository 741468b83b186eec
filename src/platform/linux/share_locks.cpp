// The share-lock protocol: Windows access and sharing between every handle the
// library opens, within a process and across processes.
//
// Sharing is recorded with open-file-description locks (F_OFD_SETLK) on
// reserved bytes far past any real data. They belong to the open handle, hold
// across threads and processes, and vanish when the handle closes or its
// process dies, so nothing stale is ever left. The bytes, in this order:
//
//   exclusive | refuses read | refuses write | holds read | holds write | refuses delete
//
// A handle holds a shared lock on the byte of each access it has and of each
// access it does not share. An open conflicts with a handle when it wants an
// access that the handle refuses or refuses an access that the handle holds:
// when another handle has any lock on one of the bytes it probes. A handle
// that reads and writes and shares nothing (every writing text stream) records
// all that at once with one exclusive lock over the first five bytes, which no
// later open that reads, writes or refuses either gets past.
//
// Only exclusive locks ever block a shared one, so the probe and the record can
// be one step: a handle whose descriptor can write takes exclusive locks on the
// bytes it probes (the probe: they are free only when nobody holds them), then
// its shared locks (the record), then gives back the probed bytes it does not
// keep. Any open or deletion that runs into those short-lived exclusive locks
// meanwhile knows another open is under way, and waits for it rather than
// failing. A descriptor that cannot write (and any open whose quick way was
// blocked) takes the gate instead, an exclusive flock() of the file that
// serialises these opens among themselves and with deletions, and records
// before it probes; then a shared lock it sees is another handle's record (a
// conflict) and a short-lived exclusive one an open under way (it waits).
//
// A lock call that fails by itself (a file system without these locks, no
// memory for one) is not taken for a conflict: the open or the deletion fails
// with kOther, so that nobody waits for a refusal that will never lift.
#include "platform/linux/internal.h"

#include <errno.h>
#include <sys/file.h>
#include <time.h>

#include <cstring>

namespace qz::os {

namespace {

// The reserved lock bytes: far past any real data, below the largest offset.
constexpr off_t kLockBase = static_cast<off_t>(INT64_MAX) - 64;
enum LockByte : unsigned {
  kExclusive = 0,
  kRefusesRead = 1,
  kRefusesWrite = 2,
  kHoldsRead = 3,
  kHoldsWrite = 4,
  kRefusesDelete = 5,
};
constexpr unsigned bit(LockByte byte) noexcept { return 1u << byte; }
// The exclusive record: the exclusive byte and the four read and write bytes.
constexpr unsigned kExclusiveRecord = 0x1Fu;
constexpr unsigned kEveryByte = 0x3Fu;


// Calls f(first, count) for every run of adjacent bytes in mask, in order, until
// one returns false; false then.
template <class F>
bool each_run(unsigned mask, F f) noexcept {
  for (unsigned first = 0; (mask >> first) != 0;) {
    if (((mask >> first) & 1u) == 0) {
      ++first;
      continue;
    }
    unsigned count = 1;
    while ((mask >> (first + count)) & 1u) ++count;
    if (!f(first, count)) return false;
    first += count;
  }
  return true;
}

struct flock lock_on(short type, unsigned first, unsigned count) noexcept {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kLockBase + static_cast<off_t>(first);
  lock.l_len = static_cast<off_t>(count);
  return lock;
}

// Sets (or, with F_UNLCK, removes) this handle's locks of one type on the bytes
// of mask, one call per run of adjacent bytes. False when another handle's lock
// refuses one, or the call fails (call_failed() tells which, from errno); the
// runs before it stay set.
bool set_locks(int fd, short type, unsigned mask) noexcept {
  return each_run(mask, [fd, type](unsigned first, unsigned count) {
    struct flock lock = lock_on(type, first, count);
    return sys::lock(fd, F_OFD_SETLK, &lock) == 0;
  });
}

// Right after a lock call failed: true when it failed for a reason of its own
// (the file system cannot lock, no memory for the lock, ...), false when
// another handle's lock is in the way.
bool call_failed() noexcept { return errno != EAGAIN && errno != EACCES; }

void drop_locks(int fd) noexcept { set_locks(fd, F_UNLCK, kEveryByte); }

// What another handle holds; kFailed when the question could not be asked.
enum class Seen { kNothing, kOpenUnderWay, kRecord, kFailed };

// What other handles hold on the bytes of mask. A shared lock, or an exclusive
// one on the exclusive byte, is a handle's record; any other exclusive lock is
// the probe of an open under way, gone within moments.
Seen look_at(int fd, unsigned mask) noexcept {
  Seen seen = Seen::kNothing;
  each_run(mask, [fd, &seen](unsigned first, unsigned count) {
    struct flock probe = lock_on(F_WRLCK, first, count);
    if (sys::lock(fd, F_OFD_GETLK, &probe) != 0) {
      seen = Seen::kFailed;
      return false;
    }
    if (probe.l_type == F_UNLCK) return true;
    if (probe.l_type == F_RDLCK || probe.l_start <= kLockBase + kExclusive) {
      seen = Seen::kRecord;
      return false;
    }
    seen = Seen::kOpenUnderWay;
    return true;
  });
  return seen;
}

// Waits a moment for an open under way on another handle, which takes
// microseconds; false once about two seconds have gone by, so that a process
// stopped in the middle of an open cannot hang another.
class Patience {
 public:
  bool wait() noexcept {
    if (++rounds_ > kRounds) return false;
    const struct timespec pause = {0, rounds_ <= kShortRounds ? 20000L : 1000000L};
    nanosleep(&pause, nullptr);
    return true;
  }

 private:
  static constexpr int kShortRounds = 10;
  static constexpr int kRounds = kShortRounds + 2000;
  int rounds_ = 0;
};

// Holds the gate (an exclusive flock of the file) for the life of the object.
// Another open holds it for microseconds only; the wait is bounded all the same
// (about two seconds), so that a file system whose flock behaves otherwise
// cannot hang an open: held() is false then. failed() tells a flock that
// failed by itself from one that found the gate taken.
class Gate {
 public:
  explicit Gate(int fd) noexcept : fd_(fd) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      if (sys::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK) {
        failed_ = true;
        return;
      }
      const struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  ~Gate() {
    if (held_) sys::flock(fd_, LOCK_UN);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  bool held() const noexcept { return held_; }
  bool failed() const noexcept { return failed_; }

 private:
  int fd_;
  bool held_ = false;
  bool failed_ = false;
};

// How a claim at the gate ended.
enum class Claim { kGranted, kRefused, kFailed };

// A new handle's bytes: those it probes, those it records, and whether it
// records them as one exclusive lock (reads and writes, shares nothing).
struct Sharing {
  unsigned probe = 0;
  unsigned record = 0;
  bool exclusive = false;
};

Sharing sharing_of(unsigned access, unsigned share) noexcept {
  Sharing s;
  if (access & kAccessRead) s.probe |= bit(kRefusesRead), s.record |= bit(kHoldsRead);
  if (access & kAccessWrite) s.probe |= bit(kRefusesWrite), s.record |= bit(kHoldsWrite);
  if (!(share & kShareRead)) s.probe |= bit(kHoldsRead), s.record |= bit(kRefusesRead);
  if (!(share & kShareWrite)) s.probe |= bit(kHoldsWrite), s.record |= bit(kRefusesWrite);
  if (!(share & kShareDelete)) s.record |= bit(kRefusesDelete);
  s.exclusive = (access & (kAccessRead | kAccessWrite)) == (kAccessRead | kAccessWrite) &&
                (share & (kShareRead | kShareWrite | kShareDelete)) == 0;
  return s;
}

// The quick way, for a descriptor that can read and write: probe by taking
// exclusive locks, record, give back the rest. False (nothing held) when
// anything was in the way; the gate then decides.
bool claim_quickly(int fd, const Sharing& s) noexcept {
  if (s.exclusive) return set_locks(fd, F_WRLCK, kExclusiveRecord);
  if (set_locks(fd, F_WRLCK, s.probe) && set_locks(fd, F_RDLCK, s.record) &&
      set_locks(fd, F_UNLCK, s.probe & ~s.record))
    return true;
  drop_locks(fd);
  return false;
}

// The way through the gate: record, then probe. Waits out opens under way and
// is refused by another handle's record. A descriptor without read access
// cannot take shared locks: such a handle (a file the process may write but
// not read) probes and goes unrecorded. A lock call that fails by itself fails
// the claim: the sharing could not be checked.
Claim claim_at_gate(int fd, const Sharing& s, bool can_lock) noexcept {
  Patience patience;
  for (;;) {
    Seen seen = Seen::kNothing;
    if (!can_lock) {
      seen = look_at(fd, s.probe);
      if (seen == Seen::kNothing) return Claim::kGranted;
    } else if (s.exclusive) {
      if (set_locks(fd, F_WRLCK, kExclusiveRecord)) return Claim::kGranted;
      seen = call_failed() ? Seen::kFailed : look_at(fd, kExclusiveRecord);
    } else if (!set_locks(fd, F_RDLCK, s.record)) {
      const bool failed = call_failed();
      drop_locks(fd);
      seen = failed ? Seen::kFailed : look_at(fd, s.record);
    } else {
      seen = look_at(fd, s.probe);
      if (seen == Seen::kNothing) return Claim::kGranted;
      drop_locks(fd);
    }
    if (seen == Seen::kFailed) return Claim::kFailed;
    if (seen == Seen::kRecord || !patience.wait()) return Claim::kRefused;
  }
}

// Whether a handle refuses the file's deletion, checked under the gate. Shared
// locks on the exclusive byte and the read and write bytes hold off the opens
// that take the quick way (they wait for the gate) while the caller deletes.
// kGranted when the file may go; the caller drops the locks before the gate.
Claim deletion_allowed(int fd) noexcept {
  Patience patience;
  for (;;) {
    Seen seen = Seen::kNothing;
    if (set_locks(fd, F_RDLCK, kExclusiveRecord)) {
      seen = look_at(fd, bit(kRefusesDelete));
      if (seen == Seen::kNothing) return Claim::kGranted;
    } else {
      seen = call_failed() ? Seen::kFailed : look_at(fd, kExclusiveRecord);
    }
    drop_locks(fd);
    if (seen == Seen::kFailed) return Claim::kFailed;
    if (seen == Seen::kRecord || !patience.wait()) return Claim::kRefused;
  }
}

FsError error_of(Claim claim) noexcept {
  switch (claim) {
    case Claim::kGranted: return FsError::kNone;
    case Claim::kRefused: return FsError::kSharingViolation;
    case Claim::kFailed: break;
  }
  return FsError::kOther;
}

}  // namespace

FsError claim_sharing(int fd, unsigned access, unsigned share, bool can_lock) noexcept {
  const Sharing s = sharing_of(access, share);
  if (can_lock && (access & kAccessWrite) && s.probe != 0 && claim_quickly(fd, s)) return FsError::kNone;
  Gate gate(fd);
  if (!gate.held()) return gate.failed() ? FsError::kOther : FsError::kSharingViolation;
  return error_of(claim_at_gate(fd, s, can_lock));
}

bool unlink_unless_held(int fd, const char* path, FsError* error) noexcept {
  Gate gate(fd);
  const FsError allowed = !gate.held() ? (gate.failed() ? FsError::kOther : FsError::kSharingViolation)
                                       : error_of(deletion_allowed(fd));
  if (allowed != FsError::kNone) {  // deletion_allowed() left no lock
    set_error(error, allowed);
    return false;
  }
  const bool ok = sys::unlink(path) == 0;
  if (!ok) set_error(error, path_error(errno, path));
  drop_locks(fd);
  return ok;
}

}  // namespace qz::os
