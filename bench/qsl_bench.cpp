// Speed of the QSL card preview: one key release renders the card, shrinks it into the preview
// box and puts it into the Tk photo. Run under a display (scripts/bench uses xvfb-run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/tk.h"
#include "qsl/card_render.h"
#include "qsl/photo.h"
#include "qsl/picture.h"

namespace {

tk::Interp& interp() {
    static tk::Interp ip;
    return ip;
}

// A 2400 × 3000 photo-like picture with transparency, written once as PNG.
std::string big_picture() {
    static std::string path = [] {
        auto p = std::filesystem::temp_directory_path() / "qsl_bench_picture.png";
        std::vector<uint8_t> rgba(2400ull * 3000 * 4);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 2400; ++x) {
                uint8_t* px = &rgba[(static_cast<size_t>(y) * 2400 + x) * 4];
                px[0] = static_cast<uint8_t>(x * 7 + y);
                px[1] = static_cast<uint8_t>(y / 12);
                px[2] = static_cast<uint8_t>((x ^ y) & 0xff);
                px[3] = static_cast<uint8_t>(x < 200 ? x : 255);
            }
        // RGBA PNG through the card encoder path would drop alpha; write it as an RGBA PNG.
        qsl::write_bytes(p.string(), qsl::encode_rgba_png(rgba.data(), 2400, 3000));
        return p.string();
    }();
    return path;
}

// One key release: the typed field changes (here the message gains or loses a letter), the whole
// card is rendered and the preview refreshed. `full` changes the background colour instead, which
// redraws every layer and every preview row (a colour choice, a template change).
void preview(benchmark::State& state, qsl::CardSettings s, bool full = false) {
    const auto sources = fonts::FontSources::from_environment();
    {  // first render after choosing a picture: decoding and fitting, not measured
        auto card = qsl::render_card(s, sources);
        qsl::put_preview(interp(), "::bench::preview", std::move(card), 800, 520);
    }
    const std::string message = s.message;
    long i = 0;
    for (auto _ : state) {
        if (full)
            s.background = (++i % 2) ? "#0b2a4a" : "#0b2a4b";
        else
            s.message = (++i % 2) ? message + "!" : message;
        auto card = qsl::render_card(s, sources);
        auto size = qsl::put_preview(interp(), "::bench::preview", std::move(card), 800, 520);
        benchmark::DoNotOptimize(size);
    }
}

void BM_RenderOnly(benchmark::State& state) {
    qsl::CardSettings s;
    const auto sources = fonts::FontSources::from_environment();
    for (auto _ : state) {
        auto card = qsl::render_card(s, sources);
        benchmark::DoNotOptimize(card.get());
    }
}

void BM_PreviewDefaultCard(benchmark::State& state) { preview(state, qsl::CardSettings{}); }
void BM_PreviewDefaultCardEveryLayerChanged(benchmark::State& state) { preview(state, qsl::CardSettings{}, true); }

void BM_PreviewPictureAsClipArt(benchmark::State& state) {
    qsl::CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_path = big_picture();
    preview(state, s);
}

void BM_PreviewPictureAsBackground(benchmark::State& state) {
    qsl::CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_use = "Card Background";
    s.custom_image_path = big_picture();
    preview(state, s);
}

void BM_FirstRenderWithNewPicture(benchmark::State& state) {
    qsl::CardSettings s;
    s.clipart = "Your Own Image";
    s.custom_image_path = big_picture();
    for (auto _ : state) {
        qsl::clear_picture_cache();
        auto card = qsl::render_card(s);
        benchmark::DoNotOptimize(card.get());
    }
}

}  // namespace

BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewDefaultCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewDefaultCardEveryLayerChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPictureAsClipArt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPictureAsBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRenderWithNewPicture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
