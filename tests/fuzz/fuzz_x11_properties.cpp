// Feeds arbitrary bytes to the window-property decoders, as any X client may
// set them: never a crash, texts always well-formed and capped, icons never
// bigger than the cap nor than what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Utf8.h"
#include "platform/x11/X11Properties.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pennik;
    if (size == 0) return 0;
    // The first byte picks the type and the wanted icon size; the rest is the value.
    const std::uint8_t selector = data[0];
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const X11Properties::TextTypes types{1, 2, 3};
    for (std::uint32_t type : {1u, 2u, 3u}) {
        auto text = X11Properties::text(type, 8, bytes, types);
        if (text)
            check(isValidUtf8(*text) && !text->empty() &&
                  text->size() <= X11Properties::kMaxTextBytes);
    }
    check(isValidUtf8(X11Properties::compoundText(bytes)));
    auto cls = X11Properties::wmClass(bytes);
    check(isValidUtf8(cls.instance) && isValidUtf8(cls.className));
    auto icon = X11Properties::icon(32, bytes, selector);
    if (icon) {
        check(icon->width > 0 && icon->height > 0);
        check(icon->width <= X11Properties::kMaxIconSide &&
              icon->height <= X11Properties::kMaxIconSide);
        check(icon->pixels->size() == static_cast<std::size_t>(icon->width) * icon->height);
        check(icon->pixels->size() <= bytes.size() / 4);
    }
    check(X11Properties::cardinals(32, bytes).size() == bytes.size() / 4);
    if (auto e = X11Properties::frameExtents(32, bytes))
        check(e->left >= 0 && e->right >= 0 && e->top >= 0 && e->bottom >= 0);
    return 0;
}
