// Hardware layers that run without the pendant board: DS1307 register images,
// the load figure files, and the sound stream on SDL's dummy audio driver.
#include "platform/hw/ds1307.h"
#include "platform/hw/load.h"
#include "platform/hw/sound.h"

#include "mapped_library.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

using namespace platform::hw;

TEST(Ds1307, BcdBothWays) {
    // Each decimal digit takes one nibble, so 59 becomes 0x59, which is 89 as a plain number. Two
    // digits fit in a byte, which makes 99 the highest value and 100 an error.
    const std::pair<int, std::uint8_t> cases[] = {{0, 0x00},  {9, 0x09},  {10, 0x10},
                                                  {24, 0x24}, {59, 0x59}, {99, 0x99}};
    for (const auto &c : cases) {
        EXPECT_EQ(toBcd(c.first), c.second) << c.first;
        EXPECT_EQ(fromBcd(c.second), c.first) << c.first;
    }
    EXPECT_THROW(toBcd(100), std::invalid_argument);
    EXPECT_THROW(toBcd(-1), std::invalid_argument);
}

TEST(Ds1307, RegisterImages) {
    // 2024-03-07 09:05:01, weekday 0: halt bit clear, 24-hour mode.
    const std::array<std::uint8_t, 7> regs{0x01, 0x05, 0x09, 0x00, 0x07, 0x03, 0x24};
    // The bytes run seconds, minutes, hours, weekday, day, month, year, with the year stored as
    // its distance from 2000: 2024 gives 0x24.
    EXPECT_EQ(encodeDs1307({2024, 3, 7, 9, 5, 1, 0}), regs);
    EXPECT_EQ(decodeDs1307(regs), (RtcTime{2024, 3, 7, 9, 5, 1, 0}));
    EXPECT_EQ(encodeDs1307({2099, 12, 31, 23, 59, 59, 0}),
              (std::array<std::uint8_t, 7>{0x59, 0x59, 0x23, 0x00, 0x31, 0x12, 0x99}));

    // These images are only decoded. Encoding writes 24-hour time with the halt bit clear, so it
    // would not give the same bytes back.
    struct Read {
        std::array<std::uint8_t, 7> regs;
        RtcTime time;
    };
    // In the hours byte 0x40 selects 12-hour mode and 0x20 means PM. So 0x69 is 9 PM and reads as
    // 21, 0x52 is 12 AM and reads as 0, and 0x72 is 12 PM and stays 12. In the first row the
    // seconds byte 0xC5 must read as 45, without the halt bit.
    const Read reads[] = {
        // Halt bit set on the seconds register.
        {{0x80 | 0x45, 0x30, 0x17, 0x02, 0x29, 0x02, 0x24}, {2024, 2, 29, 17, 30, 45, 2}},
        // 12-hour mode: 9 PM, 12 AM (midnight), 12 PM (noon).
        {{0x00, 0x00, 0x40 | 0x20 | 0x09, 0x01, 0x01, 0x01, 0x00}, {2000, 1, 1, 21, 0, 0, 1}},
        {{0x00, 0x00, 0x40 | 0x12, 0x01, 0x01, 0x01, 0x00}, {2000, 1, 1, 0, 0, 0, 1}},
        {{0x00, 0x00, 0x40 | 0x20 | 0x12, 0x01, 0x01, 0x01, 0x00}, {2000, 1, 1, 12, 0, 0, 1}},
    };
    for (const Read &r : reads)
        EXPECT_EQ(decodeDs1307(r.regs), r.time) << int(r.regs[2]);

    // Each row breaks one field, most of them by a single step past the limit. The years 1999 and
    // 2100 fall outside what two digits counted from 2000 can hold.
    const RtcTime bad[] = {{1999, 1, 1, 0, 0, 0, 0}, {2100, 1, 1, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0},
                           {2024, 1, 0, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0},
                           {2024, 1, 1, 0, 0, 60, 0}};
    for (const RtcTime &t : bad)
        EXPECT_THROW(encodeDs1307(t), std::invalid_argument) << t.year << "-" << t.month;
}

TEST(Load, TemperatureFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("temp").toStdString();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next read, and each call replaces the old content.
    auto write = [&](const char *text) { std::ofstream(path) << text; };

    // The file holds thousandths of a degree: 47250 reads as 47.25. A final newline is optional,
    // but other trailing text such as the x in 47x is an error.
    write("47250\n");
    EXPECT_DOUBLE_EQ(readTemperature(path), 47.25);
    write("-1500");
    EXPECT_DOUBLE_EQ(readTemperature(path), -1.5);
    for (const char *bad : {"", "hot\n", "47x\n"}) {
        write(bad);
        EXPECT_THROW(readTemperature(path), LoadError) << bad;
    }
    EXPECT_THROW(readTemperature(dir.filePath("missing").toStdString()), LoadError);
}

TEST(Load, ProcessFigures) {
    const double before = processCpuSeconds();
    // volatile keeps the compiler from dropping the loop, whose only purpose is to use up
    // measurable processor time.
    volatile double sink = 0;
    for (int i = 0; i < 20000000; ++i)
        sink = sink + i * 0.5;
    // qemu-user makes up /proc/self/stat, with no CPU times in it.
    if (!*PENDANT_TEST_EMULATOR) {
        EXPECT_GT(processCpuSeconds(), before);
    }
    const std::int64_t rss = residentBytes();
    // Filling the block with ones touches its pages, which makes them resident. Only 32 of the 64
    // MiB are demanded, leaving room for other memory being given back meanwhile.
    std::vector<char> block(64 << 20, 1);
    EXPECT_GT(residentBytes(), rss + (32 << 20));
    EXPECT_EQ(block[12345], 1);
}

namespace {
// A mono 8-bit WAV of `ms` milliseconds of silence.
void writeWav(const std::string &path, int ms) {
    // One byte per sample, so the count is also the data size: 100 ms gives 800 bytes.
    const std::uint32_t rate = 8000, samples = rate * ms / 1000;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    f << "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes less 8 is 36, so 800
    // samples give 836.
    u32(36 + samples);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    f << "data";
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not zero.
    for (std::uint32_t i = 0; i < samples; ++i)
        f.put(char(0x80));
}
} // namespace

namespace {
// Read before any test runs: linked libraries are mapped by then.
const bool mixerAtStart = testsupport::libraryMapped("libSDL2_mixer");
} // namespace

TEST(Sound, PlaysToTheEndAndRefusesWhatItCannotLoad) {
    EXPECT_FALSE(mixerAtStart) << "SDL2_mixer is opened with the sound output, not at program start";
    // Has to be set before open, since SDL reads it when it starts its audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundOutput out;
    if (!out.open(1.0)) GTEST_SKIP() << "no audio driver: " << out.error();
    EXPECT_TRUE(testsupport::libraryMapped("libSDL2_mixer"));
    QTemporaryDir dir;
    const std::string wav = dir.filePath("beep.wav").toStdString();
    writeWav(wav, 100);
    EXPECT_TRUE(out.play(wav)) << out.error();

    const std::string junk = dir.filePath("junk.mp3").toStdString();
    std::ofstream(junk) << "not a sound";
    EXPECT_FALSE(out.play(junk));
    EXPECT_FALSE(out.error().empty());
    EXPECT_FALSE(out.play(dir.filePath("missing.mp3").toStdString()));

    // One stream: a second sound replaces the first and both callers return.
    const std::string longer = dir.filePath("long.wav").toStdString();
    writeWav(longer, 400);
    // The threads may start in either order, so either sound may be the one replaced. Both calls
    // must still return true, and a call that never returned would hang its join.
    std::thread first([&] { EXPECT_TRUE(out.play(longer)); });
    std::thread second([&] { EXPECT_TRUE(out.play(wav)); });
    first.join();
    second.join();
}
