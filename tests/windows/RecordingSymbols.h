#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SymbolSource.h"

namespace pennik {

// A symbol table for tests: holds any subset of the private names, in the
// library or in the global names, each under whatever function type a test
// chooses, and records every open and find. Names it does not hold are
// passed on to `next` when one is given.
class RecordingSymbols : public SymbolSource {
  public:
    static inline const LibraryHandle kLibrary = reinterpret_cast<LibraryHandle>(0x5c1);

    struct Find {
        LibraryHandle library;
        std::string name;
        bool found;
        friend bool operator==(const Find&, const Find&) = default;
    };

    bool openable = true;
    std::map<std::string, PrivateFunction> inLibrary, inGlobal;
    SymbolSource* next = nullptr;

    LibraryHandle open(const std::string& path, int mode) override {
        LibraryHandle handle = next ? next->open(path, mode) : (openable ? kLibrary : nullptr);
        std::lock_guard lock(mutex_);
        opens_.push_back({path, mode});
        library_ = handle;
        return handle;
    }

    std::optional<PrivateFunction> find(LibraryHandle library, const std::string& name) override {
        std::optional<PrivateFunction> result;
        auto& table = library == kGlobalNamespace ? inGlobal : inLibrary;
        {
            std::lock_guard lock(mutex_);
            if (library == kGlobalNamespace || library == library_)
                if (auto it = table.find(name); it != table.end()) result = it->second;
        }
        if (!result && next) result = next->find(library, name);
        std::lock_guard lock(mutex_);
        finds_.push_back({library, name, result.has_value()});
        return result;
    }

    std::vector<std::pair<std::string, int>> opens() const {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    std::vector<Find> finds() const {
        std::lock_guard lock(mutex_);
        return finds_;
    }
    // How often `name` was asked of `library`.
    std::size_t count(LibraryHandle library, const std::string& name) const {
        std::size_t n = 0;
        for (auto& f : finds())
            if (f.library == library && f.name == name) ++n;
        return n;
    }

  private:
    mutable std::mutex mutex_;
    LibraryHandle library_ = nullptr;
    std::vector<std::pair<std::string, int>> opens_;
    std::vector<Find> finds_;
};

}  // namespace pennik
