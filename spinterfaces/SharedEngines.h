// The table behind a provider library's registry of shared engines: one entry per combination of
// settings, holding the engine and the count of its holders, so that every provider object asking for the
// same settings shares one connection. Entries are taken in order and never reused once blanked; the table
// starts with InitialEntries and grows by GrowthEntries. What obtaining and releasing an engine mean (when a
// connection starts, whether a release keeps it) is the library's own. Settings needs ==.
// User-interface thread only; nothing is locked.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace korvanesp {

template <class Engine, class Settings> class SharedEngines {
public:
    static constexpr int32_t InitialEntries = 6;
    static constexpr int32_t GrowthEntries = 5;

    struct Entry {
        Settings settings{};
        bool keepConnection = false;
        std::shared_ptr<Engine> engine;
        int32_t holders = 0;
    };

    // The entry whose engine serves these settings; nullptr when there is none.
    Entry* find(const Settings& settings) {
        for (int32_t i = 0; i < used_; ++i) {
            Entry& e = entries_[static_cast<size_t>(i)];
            if (e.engine && e.settings == settings) return &e;
        }
        return nullptr;
    }
    // The entry holding this engine; nullptr when there is none.
    Entry* entryOf(const Engine* engine) {
        for (int32_t i = 0; i < used_; ++i) {
            Entry& e = entries_[static_cast<size_t>(i)];
            if (e.engine && e.engine.get() == engine) return &e;
        }
        return nullptr;
    }
    // The next entry, with one holder and the engine, for these settings. The reference holds only until
    // the next add.
    Entry& add(const Settings& settings, std::shared_ptr<Engine> engine, bool keepConnection) {
        if (entries_.empty()) entries_.resize(InitialEntries);
        if (used_ == capacity()) entries_.resize(entries_.size() + GrowthEntries);
        Entry& e = entries_[static_cast<size_t>(used_++)];
        e.settings = settings;
        e.keepConnection = keepConnection;
        e.holders = 1;
        e.engine = std::move(engine);
        return e;
    }
    // Gives up the entry's engine (which is answered) and blanks the entry.
    std::shared_ptr<Engine> blank(Entry& e) {
        auto engine = std::move(e.engine);
        e = Entry{};
        return engine;
    }

    // The table's size (0 before the first add), and the entries taken so far.
    int32_t capacity() const { return static_cast<int32_t>(entries_.size()); }
    int32_t used() const { return used_; }
    std::vector<Entry>& entries() { return entries_; }

private:
    std::vector<Entry> entries_;
    int32_t used_ = 0;
};

} // namespace korvanesp
