// rbcli: sends controller commands from the command line through the pendant's
// own client, in the pendant's units.
//
//   rbcli [--host H] [--port P] [--timeout S] METHOD [ARG ...]
//   rbcli [--host H] [--port P] [--timeout S] < commands   (one "METHOD ARG ..." a line)
//   rbcli --list
//
// Prints each result list as one line of JSON. Exit status: 0 when every command
// was sent, 1 when the link failed, 2 for a usage or input error (later lines of
// a sequence are then not run).
#include "link/ports.h"
#include "link/rblib3.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using pyjson::Value;

namespace {

const char *kUsage = "usage: rbcli [--host H] [--port P] [--timeout S] [METHOD [ARG ...]]\n"
                     "       rbcli --list\n"
                     "Without METHOD, reads one command per line from standard input.\n";

// Marks a mistake in the user's input, which ends with status 2. It is itself a std::exception, so
// main() has to catch it ahead of the general handler that returns 1.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An integer (decimal or 0x hex) stays an integer; anything else must read
// whole as a finite real.
Value parseNumber(const std::string &text, const rblib3::Command &c, std::size_t index) {
    // Builds the exception without throwing it, so each call site writes its own throw. The loop
    // reads names from the argument list until it holds the one at `index`: for index 1 it reads
    // two words and keeps the second.
    auto bad = [&](const char *why) {
        std::string names = c.args;
        std::istringstream in(names);
        std::string name;
        for (std::size_t i = 0; i <= index && in >> name;)
            ++i;
        return InputError(std::string(c.name) + ": " + name + " \"" + text + "\" " + why);
    };
    // The sign is taken off a copy because the digit check below allows none; `text` stays whole
    // for strtod and for the messages.
    std::string body = text;
    bool neg = false;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        neg = body[0] == '-';
        body.erase(0, 1);
    }
    int base = 10;
    // Wants at least one character after the prefix, so a bare "0x" stays decimal, fails the digit
    // check and is refused after strtod stops at the x.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body.erase(0, 2);
    }
    if (!body.empty() &&
        body.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
        unsigned long long u = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), u, base);
        // Limiting the magnitude to the largest long long keeps the negation below from
        // overflowing. A run of digits that is too long is refused here and does not slip through
        // as a rounded real.
        if (r.ec != std::errc() || u > 9223372036854775807ULL) throw bad("is out of range");
        long long v = static_cast<long long>(u);
        return Value(neg ? -v : v);
    }
    // strtod would accept hexadecimal fractions such as 0x1.8, so these are turned away before it.
    if (base == 16) throw bad("is not a number");
    errno = 0;
    char *end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) throw bad("is not a number");
    // "inf" and "nan" read whole but are not finite; 1e400 overflows and sets errno, which is why
    // errno was cleared first.
    if (!std::isfinite(d) || errno == ERANGE) throw bad("is not a finite number");
    return Value(d);
}

// Checks one command and its values without sending anything.
std::pair<const rblib3::Command *, std::vector<Value>> parseCommand(const std::vector<std::string> &words) {
    const rblib3::Command *c = rblib3::findCommand(words.at(0));
    if (!c) throw InputError("unknown method \"" + words[0] + "\" (rbcli --list shows them)");
    // The method itself is one of the words, so "svctrl 1" has two words and matches an arity of
    // 1.
    if (words.size() - 1 != c->arity())
        throw InputError(std::string(c->name) + " takes " + std::to_string(c->arity()) + " arguments (" +
                         c->args + "), got " + std::to_string(words.size() - 1));
    std::vector<Value> args;
    for (std::size_t i = 1; i < words.size(); ++i)
        args.push_back(parseNumber(words[i], *c, i - 1));
    return {c, args};
}

void printResult(const Value &v) {
    std::string line = pyjson::dumps(v);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool openLink(rblib3::Robot &rb, const std::string &host, int port) {
    // False means that the connection failed. A controller that connects but refuses the version
    // query makes open() throw instead, which is left to the handlers in main().
    if (rb.open()) return true;
    std::fprintf(stderr, "rbcli: cannot connect to %s port %d\n", host.c_str(), port);
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::string host = "192.168.0.23";
    int port = ports::kCommand;
    double timeout = rblib3::Robot::kReceiveTimeout;
    std::vector<std::string> words;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // Moves the outer loop's index on, so the value is not read again as an option or a
            // method.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw InputError(a + " needs a value");
                return argv[++i];
            };
            // Once the method is known everything after it belongs to it, so the link options have
            // to come first.
            if (!words.empty()) {
                words.push_back(a);
            } else if (a == "--host") {
                host = value();
            } else if (a == "--port") {
                std::string v = value();
                char *end = nullptr;
                long p = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || p < 1 || p > 65535) throw InputError("bad port \"" + v + "\"");
                port = static_cast<int>(p);
            } else if (a == "--timeout") {
                std::string v = value();
                char *end = nullptr;
                timeout = std::strtod(v.c_str(), &end);
                if (v.empty() || *end || !std::isfinite(timeout))
                    throw InputError("bad time-out \"" + v + "\"");
            } else if (a == "--list") {
                for (const auto &c : rblib3::commands())
                    std::printf("%2d %s %s\n", c.id, c.name, c.args);
                return 0;
            } else if (a == "--help" || a == "-h") {
                std::fputs(kUsage, stdout);
                return 0;
            } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
                throw InputError("unknown option " + a);
            } else {
                words.push_back(a);
            }
        }
    } catch (const InputError &e) {
        std::fprintf(stderr, "rbcli: %s\n%s", e.what(), kUsage);
        return 2;
    }

    try {
        rblib3::Robot rb(host, port, timeout);
        if (!words.empty()) {
            // Parsed before connecting, so a mistyped command never opens the link.
            auto cmd = parseCommand(words);
            if (!openLink(rb, host, port)) return 1;
            printResult(rb.call(*cmd.first, cmd.second));
            rb.close();
            return 0;
        }
        if (!openLink(rb, host, port)) return 1;
        std::string line;
        // Blank and comment lines are counted too, so that the number in a message matches the
        // input.
        for (int lineNo = 1; std::getline(std::cin, line); ++lineNo) {
            std::istringstream in(line);
            std::vector<std::string> lineWords;
            for (std::string w; in >> w;)
                lineWords.push_back(w);
            if (lineWords.empty() || lineWords[0][0] == '#') continue;
            try {
                // Each line is checked only when its turn comes, so the commands before a faulty
                // line have already been sent.
                auto cmd = parseCommand(lineWords);
                printResult(rb.call(*cmd.first, cmd.second));
            } catch (const InputError &e) {
                std::fprintf(stderr, "rbcli: line %d: %s\n", lineNo, e.what());
                rb.close();
                return 2;
            }
        }
        rb.close();
        return 0;
    } catch (const InputError &e) {
        std::fprintf(stderr, "rbcli: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rbcli: %s\n", e.what());
        return 1;
    }
}
