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
} // namespace

LineInputFile::~LineInputFile() {
    close();
}

bool LineInputFile::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    path_ = path;
    if (buffer_.size() < chunk) buffer_.resize(chunk);
    begin_ = end_ = 0;
    eof_ = false;
    lineNumber_ = 0;
    return true;
}

bool LineInputFile::fill() {
    if (eof_ || fd_ < 0) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        if (buffer_.size() >= maxLineLength)
            throw platform::Error(platform::errors::InvalidArgument, source,
                                  "Line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                                      std::to_string(maxLineLength) + " bytes");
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
        throw platform::Error(75, source,
                              "Path/File access error reading line " + std::to_string(lineNumber_ + 1) + ": " +
                                  std::strerror(errno));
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
            size_t stop = at;
            if (stop > begin_ && base[stop - 1] == '\r') --stop;
            line = std::string_view(base + begin_, stop - begin_);
            begin_ = at + 1;
            ++lineNumber_;
            return true;
        }
        const size_t unread = end_ - begin_;
        if (!fill()) {
            if (end_ == begin_) return false;
            // The last line, without its end.
            size_t stop = end_;
            if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
            line = std::string_view(buffer_.data() + begin_, stop - begin_);
            begin_ = end_;
            ++lineNumber_;
            return true;
        }
        scanned = begin_ + unread;
    }
}

bool LineInputFile::atEnd() {
    if (fd_ < 0) return true;
    if (begin_ < end_) return false;
    return !fill() && begin_ == end_;
}

void LineInputFile::rewind() {
    if (fd_ < 0) return;
    ::lseek(fd_, 0, SEEK_SET);
    begin_ = end_ = 0;
    eof_ = false;
    lineNumber_ = 0;
}

void LineInputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    begin_ = end_ = 0;
    eof_ = false;
}

} // namespace tapereel
