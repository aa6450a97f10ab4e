// A text file read line by line, in place of the platform's file-system object: lines end in LF or CR LF
// (the CR is not part of the line), the last line may lack its end. Lines are handed out as views into
// the file's buffer, valid until the next read. Single-byte text: no decoding. One owner; any thread.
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

    // False when the path names no regular file that can be read.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // The file's size in bytes when it was opened.
    int64_t size() const { return size_; }
    // False at the end of the file. Raises 0x80040402 for a line longer than maxLineLength and 75 for a
    // read error; the description names the line.
    bool readLine(std::string_view& line);
    // True when no further line can be read.
    bool atEnd();
    // The number of the line last read, from 1.
    int64_t lineNumber() const { return lineNumber_; }
    // Back to the first line.
    void rewind();
    void close();

private:
    bool fill(); // reads more bytes after the unread ones; false at the end of the file

    int fd_ = -1;
    int64_t size_ = 0;
    int64_t lineNumber_ = 0;
    std::string path_;
    std::vector<char> buffer_;
    size_t begin_ = 0; // unread bytes are buffer_[begin_, end_)
    size_t end_ = 0;
    bool eof_ = false;
};

} // namespace tapereel
