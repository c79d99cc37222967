#include "engine/xr/CameraImageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace eng {

namespace {

// The source pixels one output pixel averages along one axis: [first, first + count) of `weights`.
struct Taps {
    std::vector<int> index;      // per output: the first entry in `pixel` and `weight`
    std::vector<int> count;      // per output
    std::vector<int> pixel;      // source pixel of each entry
    std::vector<float> weight;   // normalised per output
};

// Appends the taps of the edge range [e0, e1) of a row of n pixels (pixel k covers [k, k+1)).
// Outside the image the edge pixel repeats; a range thinner than a pixel still reads one.
void AddRange(Taps& taps, double e0, double e1, int n) {
    taps.index.push_back(static_cast<int>(taps.pixel.size()));
    if (!(e1 > e0)) e1 = e0 + 1e-6;
    const double lo = std::clamp(e0, -1.0, n + 1.0), hi = std::clamp(e1, -1.0, n + 1.0);
    int count = 0;
    double sum = 0;
    for (int k = static_cast<int>(std::floor(lo)); k < static_cast<int>(std::ceil(hi)); ++k) {
        const double overlap = std::min(hi, k + 1.0) - std::max(lo, static_cast<double>(k));
        if (overlap <= 0) continue;
        taps.pixel.push_back(std::clamp(k, 0, n - 1));
        taps.weight.push_back(static_cast<float>(overlap));
        sum += overlap;
        ++count;
    }
    if (count == 0) {
        taps.pixel.push_back(std::clamp(static_cast<int>(std::floor(lo)), 0, n - 1));
        taps.weight.push_back(1);
        sum = 1;
        count = 1;
    }
    for (int i = 0; i < count; ++i) taps.weight[taps.weight.size() - 1 - i] /= static_cast<float>(sum);
    taps.count.push_back(count);
}

void AddNone(Taps& taps) {
    taps.index.push_back(static_cast<int>(taps.pixel.size()));
    taps.count.push_back(0);
}

}  // namespace

Image CameraImageRenderer::RenderScreenBox(const Image& cameraImage, const CameraImageMapping& mapping,
                                           int targetWidth, int targetHeight, int x, int y, int w, int h) {
    if (w < 1 || h < 1 || targetWidth < 1 || targetHeight < 1 || cameraImage.Empty()) return {};
    if (cameraImage.Width() != mapping.ImageWidth() || cameraImage.Height() != mapping.ImageHeight())
        throw std::invalid_argument("CameraImageRenderer: the camera image is not of the mapping's size");

    const double pitchX = static_cast<double>(mapping.ScreenWidth()) / targetWidth;
    const double pitchY = static_cast<double>(mapping.ScreenHeight()) / targetHeight;
    const int iw = cameraImage.Width(), ih = cameraImage.Height();
    // Image edge coordinates (pixel k covers [k, k+1)) of a screen column and row.
    auto edgeU = [&](double sx) { return mapping.ScreenToImage({static_cast<float>(sx), 0}).x + 0.5; };
    auto edgeV = [&](double sy) { return mapping.ScreenToImage({0, static_cast<float>(sy)}).y + 0.5; };

    Taps columns;
    for (int i = 0; i < w; ++i) {
        const int tx = x + i;
        if (tx < 0 || tx >= targetWidth) AddNone(columns);
        else AddRange(columns, edgeU(tx * pitchX), edgeU((tx + 1) * pitchX), iw);
    }
    Taps rows;  // output row 0 is the bottom one
    int firstRow = ih, lastRow = -1;
    for (int j = 0; j < h; ++j) {
        const int ty = y + j;
        if (ty < 0 || ty >= targetHeight) {
            AddNone(rows);
            continue;
        }
        // Screen y grows upward, image rows downward.
        AddRange(rows, edgeV((ty + 1) * pitchY), edgeV(ty * pitchY), ih);
        for (int t = 0; t < rows.count.back(); ++t) {
            firstRow = std::min(firstRow, rows.pixel[rows.index.back() + t]);
            lastRow = std::max(lastRow, rows.pixel[rows.index.back() + t]);
        }
    }

    Image out(w, h, PixelFormat::Rgb24);
    if (lastRow < firstRow) return out;

    const int channels = cameraImage.Channels();
    auto sourceChannel = [&](int c) { return channels == 1 ? 0 : c; };
    // Every image row the output reads, filtered along x first.
    const int rowCount = lastRow - firstRow + 1;
    std::vector<float> filtered(static_cast<std::size_t>(rowCount) * w * 3, 0.0f);
    for (int r = 0; r < rowCount; ++r) {
        const uint8_t* src = cameraImage.Row(firstRow + r);
        float* dst = filtered.data() + static_cast<std::size_t>(r) * w * 3;
        for (int i = 0; i < w; ++i) {
            float acc[3] = {0, 0, 0};
            const int first = columns.index[i];
            for (int t = 0; t < columns.count[i]; ++t) {
                const uint8_t* p = src + static_cast<std::size_t>(columns.pixel[first + t]) * channels;
                const float wt = columns.weight[first + t];
                for (int c = 0; c < 3; ++c) acc[c] += wt * p[sourceChannel(c)];
            }
            for (int c = 0; c < 3; ++c) dst[i * 3 + c] = acc[c];
        }
    }
    std::vector<float> acc(static_cast<std::size_t>(w) * 3);
    for (int j = 0; j < h; ++j) {
        if (rows.count[j] == 0) continue;
        std::fill(acc.begin(), acc.end(), 0.0f);
        const int first = rows.index[j];
        for (int t = 0; t < rows.count[j]; ++t) {
            const float* src = filtered.data() + static_cast<std::size_t>(rows.pixel[first + t] - firstRow) * w * 3;
            const float wt = rows.weight[first + t];
            for (std::size_t k = 0; k < acc.size(); ++k) acc[k] += wt * src[k];
        }
        uint8_t* dst = out.Row(j);
        for (std::size_t k = 0; k < acc.size(); ++k)
            dst[k] = static_cast<uint8_t>(std::clamp(static_cast<int>(acc[k] + 0.5f), 0, 255));
    }
    return out;
}

}  // namespace eng
