// Bit-level access to the controller's I/O word space. The controller's
// `ioctrl` always works on a pair of neighbouring 32-bit words (w, w + 1), a
// data word and a mask word for each; a mask bit 1 leaves that bit alone, so a
// request of all ones changes nothing and serves as a read.
//
// Bits travel as texts of '0' and '1', highest address first, the way the I/O
// page shows them. Everything here is plain data: IOSet does the exchanges.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pyjson {
class Value;
}

namespace io_bits {

constexpr int kWordBits = 32;
constexpr int kLastWord = 1023; // the controller's word space is 0 ... 1023
constexpr int kLastAddress = (kLastWord + 1) * kWordBits - 1;
constexpr long long kAllOnes = 0xFFFFFFFFll;
constexpr int kMaxPattern = 32;

// An address lies in word address / 32 at bit address % 32. The pair an
// exchange works on starts at that word, except that the top word is reached
// through the pair below it (there is no word 1024).
int pairWord(int address);

struct IoctrlArgs {
    long long word, dataL, maskL, dataH, maskH;
    bool operator==(const IoctrlArgs &o) const {
        return word == o.word && dataL == o.dataL && maskL == o.maskL && dataH == o.dataH && maskH == o.maskH;
    }
};

// What one character of an output pattern does to its bit.
struct PatternChar {
    QChar ch;
    char data, mask;
};
// "0" and "1" force the bit; "*", "n", "s" and "d" leave it. Any other
// character is taken as "*".
extern const std::array<PatternChar, 6> kPatternChars;

struct Parsed {
    QString normalised, data, mask;
};

// Splits a pattern (its last character for the lowest address) into data and
// mask bits. Refuses a pattern over 32 characters or written as a hexadecimal
// or binary literal; `why` then gets the console message.
std::optional<Parsed> pars(const QString &pattern, QString *why = nullptr);

// `base` with `piece` written in so that the piece's last character lands `n`
// places from the base's right end; what falls off the left is dropped. An n
// beyond the base's length leaves the base as it is.
QString repl(const QString &base, const QString &piece, int n);

// n in binary, at least 32 digits.
QString i2bs(unsigned long long n);

// The `ioctrl` arguments that force `pattern` (spaces ignored) at `address`.
// Nothing for a refused pattern or an address outside the word space.
std::optional<IoctrlArgs> doutArgs(int address, const QString &pattern, QString *why = nullptr);

// A read of the pair starting at `word`.
IoctrlArgs readArgs(int word);

// A read's reply, [true, word w, word w + 1], as the 64-character image of
// words w + 1 and w. A refusal or a reply of another shape gives no image and
// a text saying why; `linkLost` tells the client's own failures (nothing
// written, no answer) from the controller's.
struct Image {
    std::optional<QString> bits;
    QString why;
    bool linkLost = false;
};
Image decodeReply(const pyjson::Value &reply);

// Whether a write's reply says the controller took it; `why` otherwise.
bool writeAccepted(const pyjson::Value &reply, QString *why);

// Whether `last` is not below `first` and both lie in the pair at pairWord(first).
bool inOnePair(int first, int last);

// The characters of `image` (of the pair at pairWord(first)) for the addresses
// first ... last, last first. Nothing when an address is outside the pair.
std::optional<QString> slice(const QString &image, int first, int last);

// Per-model address maps: DOArr[n - 1] is digital output n, AOArr[n - 1] arm
// output n, DIStartAddr ... DIEndAddr the 16 digital inputs.
struct AddressMap {
    std::array<int, 33> DOArr;
    std::array<int, 4> AOArr;
    int DIStartAddr, DIEndAddr;
};
// The map every model starts with.
AddressMap startMap();

// `current` adjusted to `model`: its outputs and inputs are moved, entries
// beyond its outputs keep their values.
AddressMap match_IOType(const QString &model, AddressMap current);

} // namespace io_bits
