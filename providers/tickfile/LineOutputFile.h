// A new text file written line by line, in place of the platform's file-system object: each line ends in
// CR LF, bytes are written as they are (single-byte text). The file is created exclusively, so that no
// recording ever replaces another. Buffered; close() writes what is left and reports a failure that
// buffering hid. One owner; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapereel {

class LineOutputFile {
public:
    LineOutputFile() = default;
    LineOutputFile(const LineOutputFile&) = delete;
    LineOutputFile& operator=(const LineOutputFile&) = delete;
    // Closes without reporting: callers that care call close().
    ~LineOutputFile();

    // Creates the file; 0 on success, else the errno of the failure (EEXIST when the name is taken).
    int create(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Writes the text and CR LF. Raises 61 (disk full) or 75 for a failed write.
    void writeLine(std::string_view text);
    // Writes what is buffered and closes; raises as writeLine. Harmless when not open.
    void close();

private:
    void flush();

    int fd_ = -1;
    std::string path_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

} // namespace tapereel
