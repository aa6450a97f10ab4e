/*
 * Hands out the lines of a regular file as views into one growing buffer. open checks the path and
 * resets the reading state; readLine searches the unread bytes for LF and calls fill when there is
 * none, and deliver turns the bytes found into a line. Since fill moves the bytes and may
 * reallocate the buffer, a view does not outlive the next read, and atEnd can cause one too. open
 * reports trouble by returning false with a reason, while read errors and overlong lines are
 * thrown.
 */
#include "providers/tickfile/LineInputFile.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tapereel {

namespace {

constexpr size_t chunk = 256u << 10;
constexpr const char* source = "Tapereel.LineInputFile::readLine";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Why a path that is there is not a file to read lines from; empty for a regular file.
const char* notRegular(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    if (S_ISFIFO(st.st_mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

} // namespace

LineInputFile::~LineInputFile() {
    close();
}

// Returns false so that open can record the reason and leave in one statement.
bool LineInputFile::refuse(std::string reason, bool missing) {
    missing_ = missing;
    failure_ = std::move(reason);
    return false;
}

bool LineInputFile::open(const std::string& path) {
    close();
    missing_ = false;
    failure_.clear();
    // A named pipe opened for reading waits for a writer, and opening a device can have effects of its
    // own: the path is looked at first, and opened without waiting in case it changes in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // ENOTDIR counts as missing too: it comes when a part of the path, such as "a.txt" in
        // "a.txt/b", is a file.
        return refuse(std::strerror(error), error == ENOENT || error == ENOTDIR);
    }
    if (*notRegular(st)) return refuse(notRegular(st));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        return refuse(std::strerror(error), error == ENOENT || error == ENOTDIR);
    }
    // Checks the file actually opened, since the path may have come to name something else after
    // the first look.
    if (::fstat(fd, &st) != 0 || *notRegular(st)) {
        const int error = errno;
        ::close(fd);
        // A regular mode here means that fstat itself failed, so the saved errno gives the reason.
        return refuse(S_ISREG(st.st_mode) ? std::strerror(error) : notRegular(st));
    }
    // Reads of a regular file never wait; the flag goes so that nothing else sees it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    path_ = path;
    // The buffer outlives close and never shrinks, so opening another file reuses it.
    if (buffer_.size() < chunk) buffer_.resize(chunk);
    begin_ = end_ = 0;
    eof_ = false;
    lineNumber_ = 0;
    bomLength_ = 0;
    return true;
}

void LineInputFile::raise(int32_t number, const std::string& what) const {
    // The line that failed has not been counted yet, hence the + 1.
    throw platform::Error(number, source,
                          what + " (tick file " + path_ + ", line " + std::to_string(lineNumber_ + 1) + ")");
}

bool LineInputFile::fill() {
    if (eof_ || fd_ < 0) return false;
    // Moves the unread bytes to the front to make room, so offsets taken before the call no longer
    // hold.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        // The size doubles from 256 KiB and reaches the 4 MiB limit after four steps. A buffer
        // that is full at that size holds no LF, so the line is too long.
        if (buffer_.size() >= maxLineLength)
            raise(platform::errors::InvalidArgument,
                  "The line is longer than " + std::to_string(maxLineLength) + " bytes");
        buffer_.resize(buffer_.size() * 2);
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno == EINTR) continue;
        raise(platform::vberr::PathFileAccessError, std::string("Path/File access error: ") + std::strerror(errno));
    }
}

void LineInputFile::deliver(std::string_view& line, size_t begin, size_t stop) {
    // stop is exclusive. For "ab\r\n" it goes from 3 to 2; the comparison with begin keeps an
    // empty line from looking at the byte before it.
    if (stop > begin && buffer_[stop - 1] == '\r') --stop;
    line = std::string_view(buffer_.data() + begin, stop - begin);
    if (++lineNumber_ == 1) {
        bomLength_ = line.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
        line.remove_prefix(bomLength_);
    }
}

bool LineInputFile::readLine(std::string_view& line) {
    if (fd_ < 0) return false;
    size_t scanned = begin_;
    for (;;) {
        const char* base = buffer_.data();
        const void* lf = std::memchr(base + scanned, '\n', end_ - scanned);
        if (lf) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - base);
            deliver(line, begin_, at);
            begin_ = at + 1;
            return true;
        }
        // Counted before fill changes begin_. With begin_ 100 and end_ 150 the search resumes at
        // 50 in the shifted buffer, so bytes already searched are not searched again.
        const size_t unread = end_ - begin_;
        if (!fill()) {
            if (end_ == begin_) return false;
            // The last line, without its end.
            deliver(line, begin_, end_);
            begin_ = end_;
            return true;
        }
        scanned = begin_ + unread;
    }
}

// A closed file counts as ended. With nothing unread this has to try a read to find out.
bool LineInputFile::atEnd() {
    if (fd_ < 0) return true;
    if (begin_ < end_) return false;
    return !fill() && begin_ == end_;
}

void LineInputFile::rewind() {
    if (fd_ < 0) return;
    ::lseek(fd_, 0, SEEK_SET);
    // Drops the buffered bytes, which belong to the old position; eof_ must be cleared too or fill
    // would refuse to read.
    begin_ = end_ = 0;
    eof_ = false;
    lineNumber_ = 0;
    bomLength_ = 0;
}

void LineInputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
    eof_ = false;
}

} // namespace tapereel
