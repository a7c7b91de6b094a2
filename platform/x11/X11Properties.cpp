#include "platform/x11/X11Properties.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "core/Utf8.h"

namespace pennik {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";
constexpr std::uint8_t ESC = 0x1B;

// Converters by character set, one set per thread (iconv_t is not shareable).
class Converters {
  public:
    ~Converters() {
        for (auto& [name, cd] : open_)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    iconv_t get(const std::string& charset) {
        auto it = open_.find(charset);
        if (it != open_.end()) return it->second;
        iconv_t cd = iconv_open("UTF-8", charset.c_str());
        open_.emplace(charset, cd);
        return cd;
    }

  private:
    std::map<std::string, iconv_t> open_;
};

// Bytes of one character set converted to UTF-8; each undecodable unit of
// `unit` bytes becomes U+FFFD.
void convert(const std::string& charset, std::string_view in, std::size_t unit, std::string& out) {
    if (in.empty()) return;
    thread_local Converters converters;
    iconv_t cd = charset.empty() ? reinterpret_cast<iconv_t>(-1) : converters.get(charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (std::size_t i = 0; i < in.size(); i += unit) out += kReplacement;
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // Invalid or incomplete: replace one unit and go on.
        out += kReplacement;
        std::size_t skip = std::min(unit, left);
        src += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// The character set of a designation: name for iconv, bytes per character,
// whether the bytes are given with the high bit set, and a lead byte.
struct Charset {
    std::string iconvName;  // empty: plain ASCII (or unknown when `known` is false)
    std::size_t width = 1;
    bool known = true;
    bool highBit = false;  // convert the bytes with the high bit set
    char lead = 0;         // a byte put before each character (EUC-JP's single shift)
};

Charset ascii() {
    return Charset{};
}

Charset latin1Right() {
    Charset c;
    c.iconvName = "ISO-8859-1";
    c.highBit = true;
    return c;
}

Charset unknown(std::size_t width) {
    Charset c;
    c.width = width;
    c.known = false;
    return c;
}

Charset set94(char f) {
    switch (f) {
        case 'B':  // ASCII
        case 'J':  // JIS X0201 Roman: ASCII for our purposes
            return ascii();
        case 'I': {  // JIS X0201 Katakana
            Charset c;
            c.iconvName = "EUC-JP";
            c.highBit = true;
            c.lead = '\x8E';
            return c;
        }
        default:
            return unknown(1);
    }
}

Charset set96(char f) {
    static const std::map<char, const char*> names = {
        {'A', "ISO-8859-1"},  {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},
        {'F', "ISO-8859-7"},  {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},
        {'M', "ISO-8859-9"},  {'T', "TIS-620"},     {'b', "ISO-8859-15"}, {'_', "ISO-8859-14"},
        {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'f', "ISO-8859-16"}};
    auto it = names.find(f);
    if (it == names.end()) return unknown(1);
    Charset c;
    c.iconvName = it->second;
    c.highBit = true;
    return c;
}

Charset wide(const char* name) {
    Charset c;
    c.iconvName = name;
    c.width = 2;
    c.highBit = true;
    return c;
}

Charset set94x94(char f) {
    switch (f) {
        case 'A':
            return wide("EUC-CN");
        case 'B':
            return wide("EUC-JP");
        case 'C':
            return wide("EUC-KR");
        default:
            return unknown(2);
    }
}

// An extended segment's encoding name ("big5-0", "iso8859-14") as iconv names it.
std::string extendedCharset(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (name == "iso10646-1") return "UCS-2BE";
    if (name.rfind("iso8859-", 0) == 0) return "ISO-8859-" + name.substr(8);
    auto dash = name.rfind('-');
    if (dash != std::string::npos && dash + 2 == name.size() && name[dash + 1] == '0')
        name.resize(dash);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Only names of letters, digits and dashes go to iconv.
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') return {};
    return name;
}

// Decodes runs of one character set at a time.
class Runs {
  public:
    explicit Runs(std::string& out) : out_(out) {}
    void add(const Charset& set, std::string_view bytes) {
        if (!(set.iconvName == current_.iconvName && set.known == current_.known &&
              set.width == current_.width && set.lead == current_.lead))
            flush();
        current_ = set;
        if (set.lead) pending_ += set.lead;
        for (char ch : bytes)
            pending_ += set.highBit ? static_cast<char>(static_cast<unsigned char>(ch) | 0x80) : ch;
    }
    void flush() {
        if (pending_.empty()) return;
        if (!current_.known) {
            std::size_t chars = (pending_.size() + current_.width - 1) / current_.width;
            for (std::size_t i = 0; i < chars; ++i) out_ += kReplacement;
        } else if (current_.iconvName.empty()) {
            out_ += pending_;
        } else {
            convert(current_.iconvName, pending_, current_.width + (current_.lead ? 1 : 0), out_);
        }
        pending_.clear();
    }

  private:
    std::string& out_;
    Charset current_;
    std::string pending_;
};

}  // namespace

std::string X11Properties::capUtf8(std::string text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

std::string X11Properties::latin1(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string X11Properties::compoundText(std::span<const std::uint8_t> bytes) {
    std::string out;
    Runs runs(out);
    Charset gl = ascii();
    Charset gr = latin1Right();
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t k) { return k < n ? bytes[k] : std::uint8_t{0}; };
    while (i < n) {
        std::uint8_t b = bytes[i];
        if (b == ESC) {
            std::uint8_t i1 = at(i + 1);
            if (i1 == '(' && i + 2 < n) {
                gl = set94(static_cast<char>(at(i + 2)));
                i += 3;
            } else if (i1 == ')' && i + 2 < n) {
                gr = set94(static_cast<char>(at(i + 2)));
                i += 3;
            } else if (i1 == '-' && i + 2 < n) {
                gr = set96(static_cast<char>(at(i + 2)));
                i += 3;
            } else if (i1 == '$' && (at(i + 2) == '(' || at(i + 2) == ')') && i + 3 < n) {
                Charset set = set94x94(static_cast<char>(at(i + 3)));
                (at(i + 2) == '(' ? gl : gr) = set;
                i += 4;
            } else if (i1 == '$' && i + 2 < n && at(i + 2) >= 'A' && at(i + 2) <= 'C') {
                gl = set94x94(static_cast<char>(at(i + 2)));  // the short form ESC $ F
                i += 3;
            } else if (i1 == '%' && at(i + 2) == 'G') {
                // UTF-8 up to ESC % @ (or the end).
                std::size_t start = i + 3, end = start;
                while (end < n && !(bytes[end] == ESC && at(end + 1) == '%' && at(end + 2) == '@'))
                    ++end;
                runs.add(ascii(), {});
                runs.flush();
                out += validUtf8(
                    std::string(reinterpret_cast<const char*>(bytes.data()) + start, end - start));
                i = std::min(n, end + 3);
            } else if (i1 == '%' && at(i + 2) == '/' && i + 5 < n) {
                // An extended segment: its length, its encoding's name, STX, the bytes.
                std::uint8_t m = at(i + 4), l = at(i + 5);
                if (m < 0x80 || l < 0x80) {
                    runs.flush();
                    out += kReplacement;
                    i += 6;
                    continue;
                }
                std::size_t length = (m - 0x80) * 0x80 + (l - 0x80);
                std::size_t start = i + 6;
                std::size_t end = std::min(n, start + length);
                std::size_t stx = start;
                while (stx < end && bytes[stx] != 0x02) ++stx;
                runs.flush();
                if (stx >= end) {
                    out += kReplacement;
                } else {
                    std::string name(reinterpret_cast<const char*>(bytes.data()) + start,
                                     stx - start);
                    std::string charset = extendedCharset(name);
                    std::string_view data(reinterpret_cast<const char*>(bytes.data()) + stx + 1,
                                          end - stx - 1);
                    convert(charset, data, charset == "UCS-2BE" ? 2 : 1, out);
                }
                i = end;
            } else {
                // An escape we do not know: skip its intermediate bytes and final byte.
                std::size_t k = i + 1;
                while (k < n && bytes[k] >= 0x20 && bytes[k] <= 0x2F) ++k;
                i = std::min(n, k + 1);
            }
            continue;
        }
        if (b == 0x9B) {
            // Direction (CSI … ]): nothing to show.
            std::size_t k = i + 1;
            while (k < n && bytes[k] >= 0x20 && bytes[k] <= 0x3F) ++k;
            i = std::min(n, k + 1);
            continue;
        }
        if (b == '\n' || b == '\t') {
            runs.add(ascii(), std::string_view(b == '\n' ? "\n" : "\t"));
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) {
            ++i;  // other controls carry nothing
            continue;
        }
        const bool right = b >= 0x80;
        if (!right && b == ' ') {
            runs.add(ascii(), " ");
            ++i;
            continue;
        }
        const Charset& set = right ? gr : gl;
        std::size_t w = set.width;
        if (i + w > n) {
            runs.flush();
            out += kReplacement;
            break;
        }
        // A two-byte character must keep to one half.
        bool whole = true;
        for (std::size_t k = 1; k < w; ++k)
            if ((bytes[i + k] >= 0x80) != right || (bytes[i + k] & 0x7F) < 0x21 ||
                (bytes[i + k] & 0x7F) > 0x7E)
                whole = false;
        if (!whole) {
            runs.flush();
            out += kReplacement;
            ++i;
            continue;
        }
        runs.add(set, std::string_view(reinterpret_cast<const char*>(bytes.data()) + i, w));
        i += w;
    }
    runs.flush();
    return validUtf8(std::move(out));
}

std::optional<std::string> X11Properties::text(std::uint32_t type, std::uint8_t format,
                                               std::span<const std::uint8_t> bytes,
                                               const TextTypes& types) {
    if (format != 8 || bytes.empty() || type == 0) return std::nullopt;
    // A list of texts: the first one.
    auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    bytes = bytes.first(static_cast<std::size_t>(nul - bytes.begin()));
    // Bound the work before decoding; the cut below is the exact one.
    if (bytes.size() > 4 * kMaxTextBytes) bytes = bytes.first(4 * kMaxTextBytes);
    std::string out;
    if (type == types.utf8String)
        out = validUtf8(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    else if (type == types.string)
        out = latin1(bytes);
    else if (type == types.compoundText)
        out = compoundText(bytes);
    else
        return std::nullopt;
    if (out.empty()) return std::nullopt;
    return capUtf8(std::move(out));
}

std::vector<std::uint32_t> X11Properties::cardinals(std::uint8_t format,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::size_t max) {
    std::vector<std::uint32_t> out;
    if (format != 32) return out;
    std::size_t count = std::min(bytes.size() / 4, max);
    out.resize(count);
    if (count) std::memcpy(out.data(), bytes.data(), count * 4);
    return out;
}

std::optional<std::uint32_t> X11Properties::cardinal(std::uint8_t format,
                                                     std::span<const std::uint8_t> bytes) {
    auto values = cardinals(format, bytes, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

X11Properties::Class X11Properties::wmClass(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kMaxClass = 256;
    Class result;
    auto first = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    auto instance = bytes.first(static_cast<std::size_t>(first - bytes.begin()));
    result.instance = capUtf8(latin1(instance.first(std::min(instance.size(), kMaxClass))));
    if (first != bytes.end()) {
        auto rest = bytes.subspan(instance.size() + 1);
        auto second = std::find(rest.begin(), rest.end(), std::uint8_t{0});
        auto cls = rest.first(static_cast<std::size_t>(second - rest.begin()));
        result.className = capUtf8(latin1(cls.first(std::min(cls.size(), kMaxClass))));
    }
    return result;
}

std::optional<Image> X11Properties::icon(std::uint8_t format, std::span<const std::uint8_t> bytes,
                                         int wanted) {
    if (format != 32) return std::nullopt;
    const std::size_t n = std::min(bytes.size() / 4, kMaxIconWords);
    auto word = [&](std::size_t k) {
        std::uint32_t w;
        std::memcpy(&w, bytes.data() + 4 * k, 4);
        return w;
    };
    struct Candidate {
        std::size_t offset;
        int width, height;
    };
    std::optional<Candidate> best;
    auto side = [](const Candidate& c) { return std::max(c.width, c.height); };
    std::size_t i = 0;
    while (i + 2 <= n) {
        std::uint32_t w = word(i), h = word(i + 1);
        if (w == 0 || h == 0 || w > 32768 || h > 32768) break;
        std::uint64_t pixels = std::uint64_t{w} * h;
        if (pixels > n - i - 2) break;  // promises more than it holds
        Candidate c{i + 2, static_cast<int>(w), static_cast<int>(h)};
        if (!best) {
            best = c;
        } else {
            const bool bigEnough = side(c) >= wanted, bestBigEnough = side(*best) >= wanted;
            if (bigEnough && (!bestBigEnough || side(c) < side(*best))) best = c;
            if (!bigEnough && !bestBigEnough && side(c) > side(*best)) best = c;
        }
        i += 2 + pixels;
    }
    if (!best) return std::nullopt;

    // Down to the cap by averaging the source pixels each target pixel covers.
    const int sw = best->width, sh = best->height;
    const double scale = std::min(1.0, static_cast<double>(kMaxIconSide) / std::max(sw, sh));
    const int tw = std::max(1, static_cast<int>(sw * scale));
    const int th = std::max(1, static_cast<int>(sh * scale));
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(tw) * th);
    for (int y = 0; y < th; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * sh / th);
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / th));
        for (int x = 0; x < tw; ++x) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(x) * sw / tw);
            const int x1 =
                std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(x + 1) * sw / tw));
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    std::uint32_t p = word(best->offset + static_cast<std::size_t>(sy) * sw + sx);
                    for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
                }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint32_t p = 0;
            for (int k = 0; k < 4; ++k) p |= static_cast<std::uint32_t>(sum[k] / count) << (8 * k);
            (*pixels)[static_cast<std::size_t>(y) * tw + x] = p;
        }
    }
    return Image{tw, th, std::move(pixels)};
}

std::optional<X11Properties::Extents> X11Properties::frameExtents(
    std::uint8_t format, std::span<const std::uint8_t> bytes) {
    auto v = cardinals(format, bytes, 4);
    if (v.size() < 4) return std::nullopt;
    for (std::uint32_t e : v)
        if (e > 4096) return std::nullopt;
    return Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                   static_cast<int>(v[3])};
}

}  // namespace pennik
