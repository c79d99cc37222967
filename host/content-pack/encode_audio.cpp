// encode-audio: an audio file (WAV, Ogg, MP3, FLAC) into another, by the output's extension. The
// content build turns the spoken commentaries into Ogg Vorbis with it; the output is bit-exact.
//
//   encode-audio --quality 0 commentary.wav commentary.ogg

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/AsciiText.h"
#include "engine/core/AtomicFile.h"
#include "engine/media/AudioDecoder.h"
#include "engine/media/AudioEncoder.h"
#include "host/common/CommandLine.h"

// Returns 0 after a written file or the help, 2 when the command line is wrong, and 1 when
// reading, decoding, encoding or writing fails.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string input, output;
    eng::AudioEncodeSettings settings;
    CLI::App app("", "encode-audio");
    hostcommon::PrepareCommandLine(app);
    app.description("Encodes an audio file into .ogg (Vorbis), .mp3, .flac or .wav, by the output's extension.\n");
    hostcommon::AddHelpFlag(app);
    app.add_option("--quality", settings.vorbisQuality, "Vorbis quality, -1 (smallest) to 10 (default: 3)")
        ->type_name("Q");
    app.add_option("input", input, "the audio file to read (needed)")->type_name("IN");
    app.add_option("output", output, "the file to write (needed)")->type_name("OUT");
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    using Status = hostcommon::ParsedCommandLine::Status;
    if (parsed.status == Status::Help) {
        std::cout << app.help();
        return 0;
    }
    // The parser itself does not insist on the two file names, so they are checked here; an
    // argument given as an empty string counts as missing too.
    if (parsed.status == Status::Error || input.empty() || output.empty()) {
        std::cerr << "encode-audio: " << (parsed.status == Status::Error ? parsed.error.Text() : "IN and OUT are needed")
                  << "\n" << app.help();
        return 2;
    }
    // Lower case makes "A.OGG" work like "a.ogg". Only the part from the last dot counts, and a
    // file called just ".ogg" has no extension and is refused. This comes before the input is
    // opened, so a wrong output name costs no decoding.
    const std::string ext = eng::AsciiLower(std::filesystem::path(output).extension().string());
    eng::AudioFileFormat format;
    if (ext == ".ogg") format = eng::AudioFileFormat::OggVorbis;
    else if (ext == ".mp3") format = eng::AudioFileFormat::Mp3;
    else if (ext == ".flac") format = eng::AudioFileFormat::Flac;
    else if (ext == ".wav") format = eng::AudioFileFormat::Wav;
    else {
        std::cerr << "encode-audio: " << output << ": the extension says no format (.ogg, .mp3, .flac, .wav)\n";
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "encode-audio: cannot read " << input << "\n";
        return 1;
    }
    // The whole file is held in memory; the span below only points into this string, which
    // therefore has to live until Decode returns.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = eng::AudioDecoder::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), {});
    if (!decoded.clip) {
        std::cerr << "encode-audio: " << input << ": " << decoded.error << "\n";
        return 1;
    }
    // Warnings do not stop the run or change the exit code; they go to the error stream, apart
    // from the result line.
    for (const auto& warning : decoded.warnings) std::cerr << "encode-audio: " << input << ": " << warning << "\n";
    std::string error;
    auto encoded = eng::AudioEncoder::Encode(*decoded.clip, format, settings, error);
    // A failed encode skips the write, so the output is not touched unless there is something
    // complete to put in it. Either step leaves its reason in the same `error`.
    if (!encoded || !eng::AtomicFile::Write(output, *encoded, &error)) {
        std::cerr << "encode-audio: " << output << ": " << error << "\n";
        return 1;
    }
    std::cout << output << ": " << encoded->size() << " bytes, " << decoded.clip->Length() << " s\n";
    return 0;
}
