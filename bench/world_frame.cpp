// A visit world's camera frame at 640x480: six 0.5 m pictures on the walls of a cluttered room,
// the camera walking past them, with the lens' faults off, with blur and noise, and with JPEG on
// top. A five-minute visit at 30 frames a second is 9000 of these.
//
// Set WORLD_FRAME_PNG to a file name to write one frame of each kind for a look.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/image/ImageCodec.h"
#include "engine/xr/WorldCameraFeed.h"

namespace {

eng::Image PatternPicture(int width, int height, int seed) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            const int cell = ((x / 24) * 7 + (y / 24) * 13 + seed * 5) % 11;
            p[0] = static_cast<uint8_t>(40 + cell * 19);
            p[1] = static_cast<uint8_t>(((x ^ y) & 0x3F) * 3 + seed * 20);
            p[2] = static_cast<uint8_t>(250 - cell * 17);
        }
    }
    return image;
}

std::shared_ptr<eng::VisitWorld> Room(const eng::FrameLens& lens) {
    auto world = std::make_shared<eng::VisitWorld>();
    world->intrinsics = eng::CameraIntrinsics::FromVerticalFov(640, 480, 60);
    world->path = {{0, {{-1.5f, 1.6f, 0}, eng::Quaternion::Euler(5, -20, 0)}},
                   {10, {{1.5f, 1.6f, 0.5f}, eng::Quaternion::Euler(0, 25, 0)}}};
    for (int i = 0; i < 6; ++i) {
        eng::WorldPicture picture;
        picture.name = "exhibit " + std::to_string(i);
        picture.widthM = 0.5f;
        picture.pose = {{-2.5f + i, 1.5f, 2.0f}, eng::Quaternion::Euler(270, 0, 0)};
        picture.picture =
            std::make_shared<const eng::FramePicture>(eng::FramePicture::From(PatternPicture(600, 450, i)));
        world->targets.push_back(picture);
    }
    world->light = {.ambient = 4, .gain = 0.92f, .gradient = {0.25f, -0.15f}};
    world->lens = lens;
    world->seed = 11;
    return world;
}

void RenderFrames(benchmark::State& state, eng::FrameLens lens, const char* kind) {
    eng::WorldCameraFeed feed(Room(lens));
    std::string error;
    std::uint64_t index = 0;
    for (auto _ : state) {
        auto frame = feed.FrameAt(static_cast<double>(index++ % 300) / 30.0, error);
        if (!frame) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(frame->image->Pixels().data());
    }
    if (const char* file = std::getenv("WORLD_FRAME_PNG")) {
        auto frame = feed.FrameAt(5.0, error);
        const auto png = eng::ImageCodec::EncodePng(*frame->image);
        if (FILE* out = std::fopen((std::string(file) + "-" + kind + ".png").c_str(), "wb")) {
            std::fwrite(png.data(), 1, png.size(), out);
            std::fclose(out);
        }
    }
}

void BM_WorldFrameClean(benchmark::State& state) { RenderFrames(state, {}, "clean"); }
void BM_WorldFrameBlurNoise(benchmark::State& state) { RenderFrames(state, {.blur = 0.8f, .noise = 3}, "blur-noise"); }
void BM_WorldFrameBlurNoiseJpeg(benchmark::State& state) {
    RenderFrames(state, {.blur = 0.8f, .noise = 3, .jpegQuality = 85}, "jpeg");
}

BENCHMARK(BM_WorldFrameClean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameBlurNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameBlurNoiseJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
