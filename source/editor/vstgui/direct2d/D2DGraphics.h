// The Windows graphics backend: Direct2D drawing into WIC bitmaps (a render
// target that works the same on and off screen, and under Wine, where a
// window render target on a child window shows nothing), DirectWrite text
// with a Japanese fallback of our own, and PNG bitmaps decoded by WIC.
#pragma once

#include <d2d1.h>
#include <dwrite_2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/vstgui/IPlatformGraphics.h"

namespace VSTGUI {

using Microsoft::WRL::ComPtr;

// The factories all drawing shares, made on first use and released when the
// module exits (made again at a use after that); null members when the
// system has none (nothing is drawn then).
struct D2DFactories {
    ComPtr<ID2D1Factory> d2d;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IWICImagingFactory> wic;
    ComPtr<ID2D1StrokeStyle> roundCaps;
    ComPtr<IDWriteFontFallback> fallback;  // Japanese to a font that has it; null before Windows 8.1
    bool ready() const { return d2d && dwrite && wic; }
};
const D2DFactories& d2dFactories();

// The family Japanese text falls back to (the first installed of ours:
// Windows' own, or what Wine finds through fontconfig); empty when none is.
std::wstring d2dJapaneseFamily();
// A text format of `font` (its first installed family) with our fallback.
ComPtr<IDWriteTextFormat> d2dTextFormat(CFontRef font);
// Layout of UTF-8 text (invalid bytes replaced), unbounded; null on failure.
ComPtr<IDWriteTextLayout> d2dTextLayout(const std::string& text, CFontRef font);

class D2DBitmap final : public IPlatformBitmap {
public:
    explicit D2DBitmap(ComPtr<IWICBitmap> pixels);
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    IWICBitmap* source() const { return bitmap.Get(); }
    // Expires when this bitmap goes (for the caches of its device copies).
    std::weak_ptr<const bool> lifetime() const { return alive; }

private:
    ComPtr<IWICBitmap> bitmap;  // 32-bit premultiplied BGRA
    int width = 0;
    int height = 0;
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);
};

// The device copies of bitmaps that one render target has drawn: each bitmap
// is copied to the target once and kept while both live (a copy per draw
// would decode and upload it again on every paint). The cache goes with its
// target, and a copy of a bitmap that went is dropped at the next lookup.
class D2DBitmapCache {
public:
    D2DBitmapCache() = default;
    D2DBitmapCache(const D2DBitmapCache&) = delete;
    D2DBitmapCache& operator=(const D2DBitmapCache&) = delete;
    ~D2DBitmapCache();
    // The copy of `bitmap` on `target` (made now if there is none); null on failure.
    ID2D1Bitmap* get(ID2D1RenderTarget* target, const D2DBitmap& bitmap);

    // Device copies made so far in this module, and those alive now.
    static long created();
    static long alive();

private:
    struct Entry {
        const D2DBitmap* bitmap;
        std::weak_ptr<const bool> lifetime;
        ComPtr<ID2D1Bitmap> copy;
    };
    std::vector<Entry> entries;
};

class D2DOffscreen final : public IPlatformOffscreen {
public:
    // An opaque black image; null when it or its render target cannot be made.
    static std::unique_ptr<D2DOffscreen> create(int width, int height);
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    std::unique_ptr<CDrawContext> createDrawContext(double scale, const CRect& clip = {}) override;
    void flush() override {}
    std::unique_ptr<IPlatformOffscreen> copy() const override;
    PixelImage pixels() const override;
    // The pixels as drawn (32-bit premultiplied BGRA, complete after each
    // draw context ends): a window copies its dirty part from here.
    IWICBitmap* source() const { return bitmap.Get(); }

private:
    D2DOffscreen(ComPtr<IWICBitmap> pixels, ComPtr<ID2D1RenderTarget> target, int w, int h);
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    std::unique_ptr<D2DBitmapCache> bitmaps = std::make_unique<D2DBitmapCache>();  // goes before the target
    int width;
    int height;
};

}  // namespace VSTGUI
