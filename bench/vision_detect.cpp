// Image targets in a 640x480 frame: detection against libraries of 1 to 100 reference pictures with
// the shared index (PlanarTargetDetector), and in the same run the plain approach of the
// tutorials (one brute-force matcher per reference, knnMatch with the ratio test, then a
// homography per reference with enough matches); and the optical flow that follows four targets
// between detections. One OpenCV thread throughout: these are the costs on one core.

#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <map>
#include <memory>

#include "engine/vision/PlanarTargetDetector.h"
#include "engine/vision/TargetFlow.h"
#include "tests/engine/vision/VisionTestScene.h"

namespace {

using visiontest::FacingPose;
using visiontest::Placement;

constexpr int kMaxLibrary = 100;

cv::Mat Grey(const eng::Image& rgb) {
    cv::Mat grey;
    cv::cvtColor(cv::Mat(rgb.Height(), rgb.Width(), CV_8UC3, const_cast<uint8_t*>(rgb.Pixels().data())), grey,
                 cv::COLOR_RGB2GRAY);
    return grey;
}

eng::Image GreyImage(const eng::Image& rgb) {
    const cv::Mat grey = Grey(rgb);
    eng::Image out(grey.cols, grey.rows, eng::PixelFormat::Grey8);
    std::copy(grey.datastart, grey.dataend, out.Pixels().begin());
    return out;
}

// The pictures of the largest library, prepared both ways once.
struct Library {
    std::vector<std::shared_ptr<eng::Image>> pictures;
    std::vector<eng::PlanarTarget> prepared;
    std::vector<cv::Mat> plainDescriptors;
    std::vector<std::vector<cv::Point2f>> plainPoints;

    Library() {
        eng::PlanarTargetDetector::SetOpenCvThreads(1);
        auto orb = cv::ORB::create(500);
        for (int i = 0; i < kMaxLibrary; ++i) {
            pictures.push_back(visiontest::MakePicture(static_cast<std::uint32_t>(i + 1)));
            std::string error, name = "p";
            name += std::to_string(i);  // not "p" + ...: GCC 12 at -O3 warns of a false overlap
            prepared.push_back(eng::PlanarTargetDetector::Prepare(*pictures.back(), name, 0.4f, error));
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            orb->detectAndCompute(Grey(*pictures.back()), cv::noArray(), keypoints, descriptors);
            plainDescriptors.push_back(descriptors);
            std::vector<cv::Point2f> points;
            for (const auto& k : keypoints) points.push_back(k.pt);
            plainPoints.push_back(points);
        }
    }
    static Library& Get() {
        static Library library;
        return library;
    }
};

// The frame: the library's first and last picture, tilted, over a cluttered background.
std::shared_ptr<eng::Image> FrameFor(int size) {
    const auto& library = Library::Get();
    std::vector<Placement> shown = {{library.pictures[0], 0.4f, FacingPose(1.0f, {20, 0, 10}, {-0.2f, 0.05f, 0})}};
    if (size > 1)
        shown.push_back({library.pictures[static_cast<std::size_t>(size - 1)], 0.4f,
                         FacingPose(1.0f, {-10, 0, -20}, {0.22f, -0.05f, 0})});
    return visiontest::RenderFrame({.backgroundSeed = 4242}, shown);
}

void BM_DetectSharedIndex(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    auto& library = Library::Get();
    const eng::PlanarTargetDetector detector({library.prepared.begin(), library.prepared.begin() + size});
    const auto frame = FrameFor(size);
    const eng::Image grey = GreyImage(*frame);
    std::size_t found = 0;
    for (auto _ : state) {
        auto hits = detector.Detect(grey, nullptr);
        found = hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["found"] = static_cast<double>(found);
}

void BM_DetectPlainMatchers(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    auto& library = Library::Get();
    std::vector<cv::BFMatcher> matchers;
    for (int i = 0; i < size; ++i) {
        matchers.emplace_back(cv::NORM_HAMMING);
        matchers.back().add(library.plainDescriptors[static_cast<std::size_t>(i)]);
        matchers.back().train();
    }
    const cv::Mat grey = Grey(*FrameFor(size));
    auto orb = cv::ORB::create(1500);  // as many frame features as the detector takes
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        orb->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
        found = 0;
        for (int i = 0; i < size; ++i) {
            std::vector<std::vector<cv::DMatch>> knn;
            matchers[static_cast<std::size_t>(i)].knnMatch(descriptors, knn, 2);
            std::vector<cv::Point2f> from, to;
            for (const auto& m : knn)
                if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
                    from.push_back(library.plainPoints[static_cast<std::size_t>(i)][static_cast<std::size_t>(m[0].trainIdx)]);
                    to.push_back(keypoints[static_cast<std::size_t>(m[0].queryIdx)].pt);
                }
            if (from.size() < 10) continue;
            std::vector<unsigned char> mask;
            const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, mask);
            if (h.empty() || cv::countNonZero(mask) < 15) continue;
            std::vector<cv::Point2f> corners = {{0, 0}, {480, 0}, {480, 360}, {0, 360}}, shown;
            cv::perspectiveTransform(corners, shown, h);
            ++found;
            benchmark::DoNotOptimize(shown);
        }
    }
    state.counters["found"] = static_cast<double>(found);
}

// Four targets in view, found once; each iteration follows them into the next frame (the camera
// moves a little), as the tracker does on the main thread between detections.
void BM_FollowFourTargets(benchmark::State& state) {
    auto& library = Library::Get();
    // Prepared again with the printed width of this scene.
    std::vector<eng::PlanarTarget> targets;
    for (int i = 0; i < 4; ++i) {
        std::string error;
        targets.push_back(eng::PlanarTargetDetector::Prepare(*library.pictures[static_cast<std::size_t>(i)],
                                                             library.prepared[static_cast<std::size_t>(i)].name, 0.5f, error));
    }
    const eng::PlanarTargetDetector detector(targets);
    const visiontest::FrameSettings settings{.backgroundSeed = 555};
    const auto intrinsics = visiontest::IntrinsicsOf(settings);
    auto view = [&](float shift) {
        std::vector<Placement> shown;
        const float xs[4] = {-0.27f, 0.27f, -0.27f, 0.27f}, ys[4] = {0.2f, 0.2f, -0.2f, -0.2f};
        for (int i = 0; i < 4; ++i)
            shown.push_back({library.pictures[static_cast<std::size_t>(i)], 0.5f,
                             FacingPose(1.0f, {5, 0, 5}, {xs[i] + shift, ys[i], 0})});
        return GreyImage(*visiontest::RenderFrame(settings, shown));
    };
    const eng::Image a = view(0), b = view(0.004f);
    auto tracks = detector.Detect(a, &intrinsics);
    if (tracks.size() != 4) {
        std::string names;
        for (const auto& t : tracks) names += " " + t.name;
        state.SkipWithError(("the four targets were not all found, only" + names).c_str());
        return;
    }
    int followed = 0;
    for (auto _ : state) {
        auto next = eng::TargetFlow::Follow(a, b, tracks, targets, &intrinsics);
        followed = 0;
        for (const auto& n : next) followed += n.has_value();
        benchmark::DoNotOptimize(next);
    }
    state.counters["followed"] = followed;
}

BENCHMARK(BM_DetectSharedIndex)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectPlainMatchers)->Arg(1)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowFourTargets)->Unit(benchmark::kMillisecond);

}  // namespace
