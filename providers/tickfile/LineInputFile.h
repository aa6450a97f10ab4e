// A text file read line by line, in place of the platform's file-system object: lines end in LF or CR LF
// (the CR is not part of the line), the last line may lack its end. Lines are handed out as views into
// the file's buffer, valid until the next read. Single-byte text: no decoding, except that a UTF-8
// byte-order mark before the first line is not part of it (editors add one). One owner; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapereel {

class LineInputFile {
public:
    // The longest line read; a longer one is a failure of readLine (no tick line comes near it).
    static constexpr size_t maxLineLength = 4u << 20;

    LineInputFile() = default;
    LineInputFile(const LineInputFile&) = delete;
    LineInputFile& operator=(const LineInputFile&) = delete;
    ~LineInputFile();

    // False when the path names no regular file that can be read; missing() and failure() then say why.
    // Only a regular file is opened, and never in a way that waits: a named pipe, a device or a socket is
    // refused before it is opened for reading.
    bool open(const std::string& path);
    // After a failed open: true when nothing exists at the path.
    bool missing() const { return missing_; }
    // After a failed open: why the path cannot be read ("it is a directory", "Permission denied").
    const std::string& failure() const { return failure_; }
    bool isOpen() const { return fd_ >= 0; }
    // The file's size in bytes when it was opened.
    int64_t size() const { return size_; }
    // False at the end of the file. Raises 0x80040402 for a line longer than maxLineLength and 75 for a
    // read error; the description names the file and the line.
    bool readLine(std::string_view& line);
    // True when no further line can be read.
    bool atEnd();
    // The number of the line last read, from 1.
    int64_t lineNumber() const { return lineNumber_; }
    // The bytes of the byte-order mark taken off the first line: 3 when it had one, else 0. They are
    // part of the file's size but not of the line.
    size_t byteOrderMarkLength() const { return bomLength_; }
    // Back to the first line.
    void rewind();
    void close();

private:
    bool fill(); // reads more bytes after the unread ones; false at the end of the file
    bool refuse(std::string reason, bool missing = false);
    [[noreturn]] void raise(int32_t number, const std::string& what) const;
    void deliver(std::string_view& line, size_t begin, size_t stop);

    int fd_ = -1;
    int64_t size_ = 0;
    int64_t lineNumber_ = 0;
    std::string path_;
    std::vector<char> buffer_;
    size_t begin_ = 0; // unread bytes are buffer_[begin_, end_)
    size_t end_ = 0;
    bool eof_ = false;
    size_t bomLength_ = 0;
    bool missing_ = false;
    std::string failure_;
};

} // namespace tapereel
