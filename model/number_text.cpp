#include "model/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace teachtext {

namespace {

std::string trimmed(const std::string &text) {
    const char *ws = " \t\n\r\f\v";
    auto b = text.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

// Drops a leading '+' (from_chars takes only '-'); refuses "+-1".
bool stripPlus(std::string &t) {
    if (!t.empty() && t[0] == '+') {
        t.erase(0, 1);
        if (!t.empty() && t[0] == '-') return false;
    }
    return !t.empty();
}

} // namespace

bool parseReal(const std::string &text, double &out) {
    std::string t = trimmed(text);
    if (!stripPlus(t)) return false;
    const char *b = t.data(), *e = t.data() + t.size();
    // from_chars also takes "nan(chars)", which Python does not.
    if (t.find('(') != std::string::npos) return false;
    auto r = std::from_chars(b, e, out, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Python gives inf for an overflowing text and 0.0 for an underflowing one.
        long double wide = 0;
        auto w = std::from_chars(b, e, wide, std::chars_format::general);
        bool huge = w.ec == std::errc::result_out_of_range
                        ? (t.find_first_of("eE") != std::string::npos && t.find("e-") == std::string::npos &&
                           t.find("E-") == std::string::npos)
                        : std::fabs(wide) > 1;
        double mag = huge ? HUGE_VAL : 0.0;
        out = t[0] == '-' ? -mag : mag;
        return r.ptr == e;
    }
    return r.ec == std::errc() && r.ptr == e;
}

bool parseInt(const std::string &text, long long &out) {
    std::string t = trimmed(text);
    if (!stripPlus(t)) return false;
    const char *b = t.data(), *e = t.data() + t.size();
    auto r = std::from_chars(b, e, out, 10);
    return r.ec == std::errc() && r.ptr == e;
}

std::string fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string shown(double v, int decimals) {
    std::string s = fixed(v, decimals);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
}

std::string pyStr(const pyjson::Value &v) {
    switch (v.type()) {
    case pyjson::Value::Type::Null: return "nan";
    case pyjson::Value::Type::Bool: return v.asBool() ? "True" : "False";
    case pyjson::Value::Type::Int: return std::to_string(v.asInt());
    case pyjson::Value::Type::Real: {
        double d = v.asDouble();
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
        return pyjson::formatReal(d);
    }
    case pyjson::Value::Type::String: return v.asString();
    default: return pyjson::dumps(v);
    }
}

double roundTo(double value, int digits) {
    if (!std::isfinite(value)) return value;
    // printf works from the exact binary value and breaks exact ties to even.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return std::strtod(buf, nullptr);
}

std::optional<long long> parseMultiturn(const QString &text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
    bool ok = false;
    const long long v = t.toLongLong(&ok, 16);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

QString multiturnText(long long value) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toUpper();
}

CcDigits ccDigitsFromText(const QString &text) {
    CcDigits d{};
    for (std::size_t joint = 0; joint < 6; ++joint) {
        const int pos = 7 - static_cast<int>(joint);
        if (pos >= text.size()) continue;
        const QChar c = text.at(pos).toUpper();
        if (c == QLatin1Char('F') || c == QLatin1Char('0') || c == QLatin1Char('1'))
            d[joint] = static_cast<char>(c.toLatin1());
    }
    return d;
}

std::optional<QString> ccTextFromDigits(const CcDigits &digits) {
    QString text = QStringLiteral("0x");
    for (std::size_t k = 6; k-- > 0;) {
        if (!digits[k]) return std::nullopt;
        text += QLatin1Char(digits[k]);
    }
    return text;
}

} // namespace teachtext
