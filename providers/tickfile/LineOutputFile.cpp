/*
 * Collects lines, each ended with CR LF, in a buffer and writes them to a newly created file when
 * the buffer is full or the file is closed. A write error therefore surfaces in a later writeLine
 * or in close, not necessarily at the line concerned.
 */
#include "providers/tickfile/LineOutputFile.h"

#include "platform/Error.h"
#include "platform/ScopeGuard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tapereel {

namespace {
constexpr size_t capacity = 64u << 10;
constexpr const char* source = "Tapereel.LineOutputFile::writeLine";
} // namespace

LineOutputFile::~LineOutputFile() {
    try {
        close();
    } catch (const platform::Error&) {
        // A destructor cannot report; the writer closes explicitly and reports there.
    }
}

int LineOutputFile::create(const std::string& path) {
    // O_EXCL makes an existing file an error, returned as errno, so nothing is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    fd_ = fd;
    path_ = path;
    buffer_.resize(capacity);
    used_ = 0;
    return 0;
}

void LineOutputFile::flush() {
    size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
        if (n >= 0) {
            // write may take only part of the bytes; the loop goes on with the rest.
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        const int err = errno;
        // Drops the unwritten bytes, so that a later close does not try them again.
        used_ = 0;
        throw platform::Error(err == ENOSPC ? platform::vberr::DiskFull : platform::vberr::PathFileAccessError, source,
                              std::string(err == ENOSPC ? "Disk full" : "Path/File access error") + ": " + path_ +
                                  ": " + std::strerror(err));
    }
    used_ = 0;
}

void LineOutputFile::writeLine(std::string_view text) {
    if (fd_ < 0) return;
    // The 2 is for CR LF. A line too long even for the empty buffer enlarges it.
    if (used_ + text.size() + 2 > buffer_.size()) {
        flush();
        if (text.size() + 2 > buffer_.size()) buffer_.resize(text.size() + 2);
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
}

void LineOutputFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Releases the descriptor if flush throws. Otherwise it is dismissed, so that the descriptor
    // is closed once and the result can be checked.
    platform::ScopeGuard closeAnyway([this, fd] {
        ::close(fd);
        fd_ = -1;
    });
    flush();
    closeAnyway.dismiss();
    fd_ = -1;
    if (::close(fd) != 0)
        throw platform::Error(platform::vberr::PathFileAccessError, source,
                              std::string("Path/File access error: ") + path_ + ": " + std::strerror(errno));
}

} // namespace tapereel
