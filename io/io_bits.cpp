/*
 * Translates between I/O addresses, texts of '0' and '1', and the word and mask numbers `ioctrl`
 * takes. For a write, doutArgs has pars split the pattern into data and mask, places both in
 * 64-character texts with repl, and cuts these into two words. For a read, decodeReply builds such
 * a text from the reply and slice picks addresses out of it. Both directions rest on pairWord for
 * the pair and on one layout: character 0 is bit 63 of the pair, character 63 is bit 0. No state
 * is kept between calls.
 */
#include "io/io_bits.h"

#include "link/err.h"
#include "model/robot_models.h"
#include "platform/pyjson.h"

#include <algorithm>

namespace io_bits {

namespace {

// Lowest signed 32-bit value; word32 accepts from here up to kAllOnes, so signed and unsigned
// readings both pass.
constexpr long long kLowest32 = -0x80000000ll;

const PatternChar *patternChar(QChar c) {
    for (const PatternChar &p : kPatternChars)
        if (p.ch == c) return &p;
    return nullptr;
}

long long fromBinary(const QString &bits) { return static_cast<long long>(bits.toULongLong(nullptr, 2)); }

// A reply value that fits a 32-bit word; a negative one is a signed reading of it.
std::optional<unsigned long long> word32(const pyjson::Value &v) {
    if (!v.isInt()) return std::nullopt;
    const long long n = v.asInt();
    // The mask turns a negative reading into its bit pattern: -1 becomes 0xFFFFFFFF, and
    // -0x80000000 becomes 0x80000000.
    if (n < kLowest32 || n > kAllOnes) return std::nullopt;
    return static_cast<unsigned long long>(n) & static_cast<unsigned long long>(kAllOnes);
}

} // namespace

// Columns are character, data bit, mask bit. pars looks up '*' for characters not listed and uses
// the result unchecked, so that row must stay.
const std::array<PatternChar, 6> kPatternChars{{
    {QLatin1Char('0'), '0', '0'},
    {QLatin1Char('1'), '1', '0'},
    {QLatin1Char('*'), '0', '1'},
    {QLatin1Char('n'), '0', '1'},
    {QLatin1Char('s'), '0', '1'},
    {QLatin1Char('d'), '0', '1'},
}};

// Address 40 gives word 1; address 32767 lies in word 1023 and gives 1022, so its bit within the
// pair is 63. Negative addresses are for the callers to reject.
int pairWord(int address) { return std::min(address / kWordBits, kLastWord - 1); }

std::optional<Parsed> pars(const QString &pattern, QString *why) {
    auto refuse = [why](const char *text) -> std::optional<Parsed> {
        if (why) *why = QString::fromLatin1(text);
        return std::nullopt;
    };
    if (pattern.size() > kMaxPattern) return refuse("IO Data Type ERR: Data length is too long");
    if (pattern.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return refuse("IO Data Type ERR: Data Type is hexadecimal number");
    if (pattern.startsWith(QLatin1String("0b")))
        return refuse("IO Data Type ERR: Data Type is Binary number");

    Parsed p{pattern, QString(pattern.size(), QLatin1Char('0')), QString(pattern.size(), QLatin1Char('0'))};
    for (int i = 0; i < pattern.size(); ++i) {
        const PatternChar *c = patternChar(pattern[i]);
        if (!c) {
            c = patternChar(QLatin1Char('*'));
            p.normalised[i] = c->ch;
        }
        p.data[i] = QLatin1Char(c->data);
        p.mask[i] = QLatin1Char(c->mask);
    }
    return p;
}

QString repl(const QString &base, const QString &piece, int n) {
    if (n < 0 || n > base.size()) return base;
    QString out = base;
    // With a base of 64, a piece of 2 and n = 8, start is 54, so the piece fills characters 54 and
    // 55, which are bits 9 and 8. A negative start drops the piece's leading characters.
    const int start = base.size() - n - piece.size();
    for (int i = 0; i < piece.size(); ++i)
        if (start + i >= 0) out[start + i] = piece[i];
    return out;
}

// rightJustified pads but does not cut, so only a value within 32 bits gives exactly 32 digits;
// word32 sees to that for replies.
QString i2bs(unsigned long long n) {
    return QString::number(n, 2).rightJustified(kWordBits, QLatin1Char('0'));
}

std::optional<IoctrlArgs> doutArgs(int address, const QString &pattern, QString *why) {
    if (address < 0 || address > kLastAddress) {
        if (why) *why = QStringLiteral("I/O address %1 is outside 0 ... %2").arg(address).arg(kLastAddress);
        return std::nullopt;
    }
    // Spaces go before pars counts, so a pattern grouped for reading may exceed 32 characters as
    // typed.
    QString compact = pattern;
    compact.remove(QLatin1Char(' '));
    const std::optional<Parsed> p = pars(compact, why);
    if (!p) return std::nullopt;
    const int word = pairWord(address);
    const int bit = address - word * kWordBits;
    // The mask starts as all ones, so bits outside the pattern stay untouched, and an empty
    // pattern changes nothing. Example: "10" at address 40 gives word 1, bit 8, dataL 0x200 and
    // maskL 0xFFFFFCFF, with dataH 0 and maskH all ones.
    const QString data = repl(QString(2 * kWordBits, QLatin1Char('0')), p->data, bit);
    const QString mask = repl(QString(2 * kWordBits, QLatin1Char('1')), p->mask, bit);
    return IoctrlArgs{word, fromBinary(data.mid(kWordBits)), fromBinary(mask.mid(kWordBits)),
                      fromBinary(data.left(kWordBits)), fromBinary(mask.left(kWordBits))};
}

IoctrlArgs readArgs(int word) { return {word, kAllOnes, kAllOnes, kAllOnes, kAllOnes}; }

Image decodeReply(const pyjson::Value &reply) {
    Image out;
    if (!reply.isArray()) {
        // A bare false means the request did not go out; another value that is not a list counts
        // as an odd answer, with the link still up.
        out.linkLost = reply.isBool() && !reply.asBool();
        out.why = out.linkLost
                      ? QStringLiteral("the request could not be sent")
                      : QStringLiteral("ioctrl answered ") + QString::fromStdString(pyjson::dumps(reply));
        return out;
    }
    // The size is tested first, so an empty list is treated as a refusal and its first element is
    // not touched.
    if (reply.size() == 0 || !reply[0].truthy()) {
        out.why = QString::fromStdString(err::message(reply));
        // (99, 1) is the client's own: no answer within its time-out.
        out.linkLost = reply.size() == 3 && reply[1].isInt() && reply[1].asInt() == 99 && reply[2].isInt() &&
                       reply[2].asInt() == 1;
        return out;
    }
    if (reply.size() != 3) {
        out.why = QStringLiteral("ioctrl answered %1 values instead of 3").arg(reply.size());
        return out;
    }
    const auto low = word32(reply[1]), high = word32(reply[2]);
    if (!low || !high) {
        out.why = QStringLiteral("ioctrl answered a value that is not a 32-bit word: ") +
                  QString::fromStdString(pyjson::dumps(reply));
        return out;
    }
    // The high word comes first, though the reply lists the low one first; slice counts addresses
    // from the right end.
    out.bits = i2bs(*high) + i2bs(*low);
    return out;
}

bool writeAccepted(const pyjson::Value &reply, QString *why) {
    if (reply.isArray() && reply.size() > 0 && reply[0].truthy()) return true;
    if (why) *why = QString::fromStdString(err::message(reply));
    return false;
}

bool inOnePair(int first, int last) {
    if (first < 0 || first > kLastAddress) return false;
    const int offset = pairWord(first) * kWordBits;
    // For first = 40 the pair covers 32 to 95, so last may be 95 but not 96.
    return last >= first && last - offset < 2 * kWordBits;
}

std::optional<QString> slice(const QString &image, int first, int last) {
    if (image.size() != 2 * kWordBits || !inOnePair(first, last)) return std::nullopt;
    const int offset = pairWord(first) * kWordBits;
    // Higher addresses stand further left, so last gives the starting character. For 40 to 47 the
    // offset is 32, row is 55 and row1 is 48: eight characters from 48.
    const int row = 2 * kWordBits - 1 - (first - offset);
    const int row1 = 2 * kWordBits - 1 - (last - offset);
    return image.mid(row1, row - row1 + 1);
}

// Inputs 0 to 15, the digital outputs from 16 and the arm outputs 48 to 51 all lie in the pair at
// word 0.
AddressMap startMap() {
    AddressMap m{};
    for (std::size_t i = 0; i < m.DOArr.size(); ++i)
        m.DOArr[i] = 16 + static_cast<int>(i);
    m.AOArr = {48, 49, 50, 51};
    m.DIStartAddr = 0;
    m.DIEndAddr = 15;
    return m;
}

// Works on its own copy of the map and leaves AOArr alone; doCount must not exceed the 33 entries
// of DOArr, as the index is unchecked.
AddressMap match_IOType(const QString &model, AddressMap current) {
    const robot_models::IoLayout &io = robot_models::ioLayout(model);
    for (int i = 0; i < io.doCount; ++i)
        current.DOArr[static_cast<std::size_t>(i)] = io.doFirst + i;
    current.DIStartAddr = io.diFirst;
    current.DIEndAddr = io.diLast;
    return current;
}

} // namespace io_bits
