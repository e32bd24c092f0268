/*
 * Serves minizip's read callbacks from a ReadOnlyFile, answering reads from two spans kept in
 * memory: the directory that KeepDirectory keeps, and a window refilled at the read position.
 * Functions gives minizip callbacks whose opaque is this stream, and each callback forwards to
 * Read, Seek or Tell. Read copies a request held wholly in memory; otherwise ReadMore copies piece
 * by piece, refilling the window or reading a large remainder straight into the caller's memory.
 * lowestRead_ records where the first such fetch from the file began, and KeepDirectory takes that
 * offset as the start of the directory.
 */
#include "shell/files/ZipArchiveStream.h"

#include <algorithm>
#include <cstring>

namespace pf {

namespace {

// How much a window refill reads: by default a few directory records or a small entry;
// told the size of the entry about to be read, as much of it as fits between the bounds.
constexpr size_t kDefaultFill = 4096;
constexpr size_t kMinFill = 512;
constexpr size_t kMaxFill = 64 << 10;

ZipArchiveStream* Self(voidpf opaque) { return static_cast<ZipArchiveStream*>(opaque); }

// The opaque pointer comes back as the stream handle, so the other callbacks ignore their stream
// argument and use opaque; answering null for any write mode makes minizip's open fail.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int mode) {
    // Only reading: minizip's reader never asks for more.
    return (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ ? opaque : nullptr;
}

uLong ZCALLBACK ReadStream(voidpf opaque, voidpf, void* buffer, uLong size) {
    return static_cast<uLong>(Self(opaque)->Read(buffer, static_cast<size_t>(size)));
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf opaque, voidpf) { return Self(opaque)->Tell(); }

long ZCALLBACK SeekStream(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    return Self(opaque)->Seek(offset, origin) ? 0 : -1;
}

// Closing leaves file_ alone: the stream keeps it until Open replaces it.
int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }

// Never reports an error: failures reach minizip only as short reads.
int ZCALLBACK StreamError(voidpf, voidpf) { return 0; }

}  // namespace

// Every field is reset, lowestRead_ to UINT64_MAX, so KeepDirectory keeps nothing until this file
// has been read from.
bool ZipArchiveStream::Open(const std::string& osPath) {
    position_ = 0;
    lowestRead_ = UINT64_MAX;
    directoryBegin_ = 0;
    directory_.clear();
    windowBegin_ = 0;
    windowSize_ = 0;
    fillSize_ = kDefaultFill;
    // Sized once to the largest fill, so whatever ExpectRead sets always fits in the window.
    window_.resize(kMaxFill);
    // A new file object: readers still holding the old one finish with it.
    file_ = std::make_shared<ReadOnlyFile>();
    // file_ is replaced even when opening fails.
    return file_->Open(osPath);
}

zlib_filefunc64_def ZipArchiveStream::Functions() {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    functions.opaque = this;
    return functions;
}

void ZipArchiveStream::KeepDirectory(uint64_t maxBytes, uint64_t wholeBytes) {
    // Example: Size 1,000,000, lowestRead_ 990,000 and maxBytes 65,536 keep the last 10,000 bytes;
    // with Size at most wholeBytes the whole file is kept from offset 0.
    if (lowestRead_ >= Size() || Size() - lowestRead_ > maxBytes) return;
    const uint64_t begin = Size() <= wholeBytes ? 0 : lowestRead_;
    std::vector<uint8_t> bytes(static_cast<size_t>(Size() - begin));
    // A short read shrinks the copy to what arrived, so directory_ never claims bytes it lacks.
    bytes.resize(file_->ReadAt(begin, bytes.data(), bytes.size()));
    directoryBegin_ = begin;
    directory_.swap(bytes);
}

void ZipArchiveStream::ExpectRead(uint64_t bytes) {
    // Example: 100 gives 512, 10,000 gives 10,000, 200,000 gives 65,536; the value holds until the
    // next call or Open.
    fillSize_ = static_cast<size_t>(std::max<uint64_t>(kMinFill, std::min<uint64_t>(bytes, kMaxFill)));
}

const uint8_t* ZipArchiveStream::HeldAt(uint64_t offset, size_t n) const {
    // Bounds are tested by subtraction, so a huge offset or n cannot wrap around.
    if (offset >= directoryBegin_ && offset - directoryBegin_ <= directory_.size() &&
        n <= directory_.size() - (offset - directoryBegin_)) {
        return directory_.data() + (offset - directoryBegin_);
    }
    if (offset >= windowBegin_ && offset - windowBegin_ <= windowSize_ && n <= windowSize_ - (offset - windowBegin_)) {
        return window_.data() + (offset - windowBegin_);
    }
    return nullptr;
}

size_t ZipArchiveStream::CopyFrom(uint64_t begin, const uint8_t* bytes, size_t size, uint8_t* out, size_t n) const {
    if (position_ < begin || position_ - begin >= size) return 0;
    const size_t at = static_cast<size_t>(position_ - begin);
    const size_t count = std::min(n, size - at);
    std::memcpy(out, bytes + at, count);
    return count;
}

size_t ZipArchiveStream::Read(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    if (n == 0) return 0;
    // minizip reads each header field on its own: most reads lie wholly in memory.
    if (const uint8_t* held = HeldAt(position_, n)) {
        if (n == 1) {
            *out = *held;  // one header byte: most calls (no call of memcpy)
        } else {
            std::memcpy(out, held, n);
        }
        position_ += n;
        return n;
    }
    return ReadMore(out, n);
}

size_t ZipArchiveStream::ReadMore(uint8_t* out, size_t n) {
    lowestRead_ = std::min(lowestRead_, position_);
    size_t done = 0;
    while (done < n) {
        // The directory is tried first, then the window. Example with fillSize_ 4096: 20 bytes not
        // held refill the window with 4096 bytes from the position and are then copied, while
        // 10,000 bytes are read directly.
        size_t count = CopyFrom(directoryBegin_, directory_.data(), directory_.size(), out + done, n - done);
        if (count == 0) count = CopyFrom(windowBegin_, window_.data(), windowSize_, out + done, n - done);
        if (count == 0 && n - done >= fillSize_) {
            // A large read goes straight into the caller's memory.
            count = file_->ReadAt(position_, out + done, n - done);
            done += count;
            position_ += count;
            // A direct read that comes up short (end of file) ends the call with what arrived.
            break;
        }
        if (count == 0) {
            windowBegin_ = position_;
            windowSize_ = file_->ReadAt(position_, window_.data(), fillSize_);
            // Nothing read leaves the window empty and answers the bytes copied so far.
            if (windowSize_ == 0) break;
            continue;
        }
        done += count;
        position_ += count;
    }
    return done;
}

bool ZipArchiveStream::Seek(uint64_t offset, int origin) {
    uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = position_; break;
        case ZLIB_FILEFUNC_SEEK_END: base = Size(); break;
        default: return false;
    }
    // Only wraparound is refused; a position past the end of the file is accepted.
    if (offset > UINT64_MAX - base) return false;
    position_ = base + offset;
    return true;
}

}  // namespace pf
