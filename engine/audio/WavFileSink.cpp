/*
 * Streams samples into a part file behind a 44-byte header whose sizes are known only at the end.
 * Open comes first, then any number of Write calls, then Finish, which rewrites the header and
 * renames the file. The first error is kept in failure, which turns later writes into no-ops until
 * Finish reports it.
 */
#include "engine/audio/WavFileSink.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace eng {

namespace {

// Shifting puts the lowest byte first whatever the host's byte order, as WAV requires.
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void FillHeader(std::uint8_t (&h)[44], const AudioFormat& format, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: the other 36 header bytes plus the samples.
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<std::uint16_t>(format.channels));
    Put32(h + 24, static_cast<std::uint32_t>(format.rate));
    // Bytes per second: 48000 Hz in stereo gives 48000 * 2 * 2 = 192000.
    Put32(h + 28, static_cast<std::uint32_t>(format.rate * format.channels * 2));
    Put16(h + 32, static_cast<std::uint16_t>(format.channels * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

}  // namespace

WavFileSink::WavFileSink(std::filesystem::path fileIn, AudioFormat formatIn)
    : file(std::move(fileIn)), part(file.string() + ".part"), format(formatIn) {}

WavFileSink::~WavFileSink() {
    // Finish sets out to null, so this runs only for a file that was opened and never finished.
    if (out) {
        std::fclose(out);
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
    }
}

bool WavFileSink::Open(std::string& error) {
    out = std::fopen(part.c_str(), "wb");
    if (!out) {
        error = "cannot write " + part.string() + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t h[44];
    // Written with a data size of 0 to reserve the space; the samples follow directly after it.
    FillHeader(h, format, 0);
    // Open still returns true here; the failure surfaces in Finish.
    if (std::fwrite(h, 1, sizeof h, out) != sizeof h) failure = "cannot write " + part.string();
    return true;
}

void WavFileSink::Write(std::span<const std::int16_t> interleaved) {
    if (!out || !failure.empty()) return;
    const std::uint64_t bytes = interleaved.size() * 2;
    // Checked before writing, so dataBytes always fits the 32-bit cast in Finish.
    if (dataBytes + bytes > kMaxDataBytes) {
        failure = "the audio is longer than a WAV file holds";
        return;
    }
    // WAV is little-endian, as the samples are in memory on the hosts this builds for.
    if (std::fwrite(interleaved.data(), 2, interleaved.size(), out) != interleaved.size()) {
        failure = "cannot write " + part.string() + ": " + std::strerror(errno);
        return;
    }
    dataBytes += bytes;
}

bool WavFileSink::Finish(std::string& error) {
    if (!out) {
        error = "the WAV file " + file.string() + " was never opened";
        return false;
    }
    std::uint8_t h[44];
    FillHeader(h, format, static_cast<std::uint32_t>(dataBytes));
    bool ok = failure.empty() && std::fseek(out, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, out) == sizeof h;
    // fclose stands first so that the file is closed even when ok is already false. Its result
    // counts because it flushes buffered samples, which can fail.
    ok = std::fclose(out) == 0 && ok;
    out = nullptr;
    std::error_code code;
    // Renamed only after a successful close, when all the bytes have been handed over.
    if (ok) std::filesystem::rename(part, file, code);
    if (!ok || code) {
        error = !failure.empty() ? failure : "cannot complete " + file.string() + (code ? ": " + code.message() : "");
        std::filesystem::remove(part, code);
        return false;
    }
    return true;
}

}  // namespace eng
