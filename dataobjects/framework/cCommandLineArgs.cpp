/*
 * Turns one line of text into positional arguments and switches. GetArgs splits the stored line at
 * the separator, reduces doubled quotes in each piece, then either emits the piece at once or
 * gathers it with others into a quoted run. emit chooses the list an item goes to, and the lookups
 * read the finished lists without parsing. The line and the separator must therefore be set first,
 * and neither takes effect until GetArgs is called.
 */
#include "dataobjects/framework/cCommandLineArgs.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace scaffa {

namespace {

constexpr char kQuote = '"';
// NumberOfArgs and NumberOfSwitches cast the list sizes to int16_t, so a longer list would give a
// wrong count.
constexpr std::size_t kMaxItems = std::numeric_limits<int16_t>::max();

bool isSwitchPrefix(char c) {
    return c == '-' || c == '/';
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Every pair of adjacent quotes becomes one quote, pairs taken from the left.
std::string undoubleQuotes(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        out.push_back(token[i]);
        if (token[i] == kQuote && i + 1 < token.size() && token[i + 1] == kQuote) ++i;
    }
    return out;
}

bool endsWithQuote(std::string_view s) {
    return !s.empty() && s.back() == kQuote;
}

// Whether the text holds an odd number of quotes before its last character.
bool oddQuotesBeforeLast(std::string_view s) {
    // The guard keeps end() - 1 valid. In «a"b"» one quote stands before the last character, so
    // the answer is true; in «ab"» there is none, so it is false.
    if (s.empty()) return false;
    return std::count(s.begin(), s.end() - 1, kQuote) % 2 != 0;
}

std::vector<std::string> split(std::string_view line, std::string_view separator) {
    std::vector<std::string> tokens;
    // find would match an empty separator at start without moving on, and the loop below would
    // never end.
    if (separator.empty()) {
        tokens.emplace_back(line);
        return tokens;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        if (at == std::string_view::npos) break;
        tokens.emplace_back(line.substr(start, at - start));
        start = at + separator.size();
    }
    tokens.emplace_back(line.substr(start));
    return tokens;
}

} // namespace

void cCommandLineArgs::CommandLine(std::string_view value) {
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        commandLine_.clear();
    } else {
        commandLine_ = value.substr(first, value.find_last_not_of(' ') - first + 1);
    }
    args_.clear();
    switches_.clear();
}

void cCommandLineArgs::Separator(std::string_view value) {
    separator_ = value;
}

void cCommandLineArgs::emit(std::string_view text, bool asSwitchWhenPrefixed) {
    if (asSwitchWhenPrefixed && !text.empty() && isSwitchPrefix(text.front())) {
        if (switches_.size() >= kMaxItems) {
            platform::raiseRuntimeError(platform::vberr::Overflow, "Scaffa.cCommandLineArgs::GetArgs");
        }
        const std::string_view body = text.substr(1);
        // The first colon alone divides: «/out:c:\t» gives the name OUT and the value «c:\t».
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos) {
            switches_.push_back({upperAscii(body), {}});
        } else {
            switches_.push_back({upperAscii(body.substr(0, colon)), std::string(body.substr(colon + 1))});
        }
        return;
    }
    if (args_.size() >= kMaxItems) {
        platform::raiseRuntimeError(platform::vberr::Overflow, "Scaffa.cCommandLineArgs::GetArgs");
    }
    args_.emplace_back(text);
}

void cCommandLineArgs::GetArgs() {
    args_.clear();
    switches_.clear();
    if (commandLine_.empty()) return;
    try {
        bool inRun = false;
        // True while an odd number of quotes has been counted inside the run, the opening quote
        // left out. A run closes only when this is false, so the next run needs no reset.
        bool parity = false;
        std::string run;
        for (const std::string& raw : split(commandLine_, separator_)) {
            const std::string token = undoubleQuotes(raw);
            if (!inRun) {
                // Repeated separators give empty tokens. They are dropped here but kept inside a
                // run, so with a space as separator «"a  b"» retains both spaces.
                if (token.empty()) continue;
                const bool opens = token.front() == kQuote ||
                                   (isSwitchPrefix(token.front()) && token.find(":\"") != std::string::npos);
                if (!opens) {
                    // A lone «-» or «/» has no name to give a switch and becomes an argument.
                    emit(token, token.size() >= 2);
                    continue;
                }
                // With a space as separator, «-p:"c d"» arrives as «-p:"c» and «d"». Dropping the
                // opening quote leaves «-p:c», and the second token completes «-p:c d»: switch P
                // with the value «c d».
                run = token;
                run.erase(run.find(kQuote), 1);
                if (oddQuotesBeforeLast(run)) parity = !parity;
                if (endsWithQuote(run) && !parity) {
                    run.pop_back();
                    emit(run, true);
                    continue;
                }
                inRun = true;
                // A quote that is both the opening and the last character of its token does not count
                // as a closing one: «" abc"» is the single argument " abc".
                const bool openingQuoteIsLast = token.find(kQuote) == token.size() - 1;
                if (endsWithQuote(token) && !openingQuoteIsLast) parity = !parity;
                continue;
            }
            if (oddQuotesBeforeLast(token)) parity = !parity;
            if (endsWithQuote(token) && !parity) {
                run += separator_;
                run.append(token, 0, token.size() - 1);
                inRun = false;
                emit(run, true);
                continue;
            }
            // This last quote did not close the run, so it counts as one more inner quote and
            // stays in the text.
            if (endsWithQuote(token)) parity = !parity;
            run += separator_;
            run += token;
        }
    } catch (...) {
        args_.clear();
        switches_.clear();
        throw;
    }
}

std::string cCommandLineArgs::Arg(int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= args_.size()) return {};
    return args_[static_cast<std::size_t>(i)];
}

const SwitchEntry* cCommandLineArgs::find(std::string_view s) const {
    const std::string name = upperAscii(s);
    for (const SwitchEntry& entry : switches_) {
        if (entry.Switch == name) return &entry;
    }
    return nullptr;
}

bool cCommandLineArgs::Switch(std::string_view s) const {
    return find(s) != nullptr;
}

std::string cCommandLineArgs::SwitchValue(std::string_view s) const {
    const SwitchEntry* entry = find(s);
    return entry ? entry->value : std::string();
}

} // namespace scaffa
