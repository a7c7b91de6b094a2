#pragma once

#include <functional>
#include <memory>

namespace pennik {

// Callbacks and delayed tasks hold their receiver weakly: a task that outlives
// its object does nothing. An object keeps one Lifetime member and wraps
// whatever it hands out with guard(). A guarded callback is called on the
// main thread, where its object lives and dies: a background job may carry
// one, but only hands it back with async().
class Lifetime {
  public:
    Lifetime() : token_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    template <class F>
    auto guard(F f) const {
        return [weak = std::weak_ptr<char>(token_), f = std::move(f)](auto&&... args) {
            if (weak.lock()) f(std::forward<decltype(args)>(args)...);
        };
    }

  private:
    std::shared_ptr<char> token_;
};

}  // namespace pennik
