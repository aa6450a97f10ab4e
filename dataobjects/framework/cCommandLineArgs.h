// A program's command line split into positional arguments and named switches. Set the command line
// (trimmed of spaces at both ends; the lists are emptied) and the separator ("" until set, which keeps
// the whole line as one token), call GetArgs, then ask by position or by name.
//
// Tokens are the pieces between separators. A token that begins with "-" or "/" and has a second
// character is a switch: name up to the first colon (upper-cased), value after it, kept as it stands. A
// quote opens a run when it begins a token, or when it follows the colon of a switch; the run takes in
// the following tokens, joined by the separator, up to the one that ends with the matching quote. Two
// adjacent quotes in a token stand for one. A quote that makes a whole token opens a run and is not
// counted as a closing one. A run still open at the end of the line is dropped.
//
// Names are upper-cased in ASCII only. More than 32767 arguments or switches make GetArgs raise 6
// "Overflow" and leave both lists empty. One thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scaffa {

struct SwitchEntry {
    std::string Switch; // upper-cased
    std::string value;  // "" when the switch has none

    bool operator==(const SwitchEntry&) const = default;
};

class cCommandLineArgs {
public:
    void CommandLine(std::string_view value);
    void Separator(std::string_view value);
    void GetArgs();

    std::vector<std::string> Args() const { return args_; }
    std::vector<SwitchEntry> Switches() const { return switches_; }
    // "" for a position outside the list.
    std::string Arg(int32_t i) const;
    // Whether a switch of this name (in any case) is present.
    bool Switch(std::string_view s) const;
    // The value of the first switch of this name (in any case); "" when there is none.
    std::string SwitchValue(std::string_view s) const;
    int16_t NumberOfArgs() const { return static_cast<int16_t>(args_.size()); }
    int16_t NumberOfSwitches() const { return static_cast<int16_t>(switches_.size()); }

private:
    void emit(std::string_view text, bool asSwitchWhenPrefixed);
    const SwitchEntry* find(std::string_view s) const;

    std::string commandLine_;
    std::string separator_;
    std::vector<std::string> args_;
    std::vector<SwitchEntry> switches_;
};

} // namespace scaffa
