// The Windows graphics backend: Direct2D drawing into WIC bitmaps (a render
// target that works the same on and off screen, and under Wine, where a
// window render target on a child window shows nothing), DirectWrite text
// with a Japanese fallback of our own, and PNG bitmaps decoded by WIC.
#pragma once

#include <d2d1.h>
#include <dwrite_2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "editor/vstgui/IPlatformGraphics.h"

namespace VSTGUI {

using Microsoft::WRL::ComPtr;

// The factories all drawing shares, made on first use; null members when the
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

private:
    ComPtr<IWICBitmap> bitmap;  // 32-bit premultiplied BGRA
    int width = 0;
    int height = 0;
};

class D2DOffscreen final : public IPlatformOffscreen {
public:
    // Null when the bitmap or its render target cannot be made.
    static std::unique_ptr<D2DOffscreen> create(ComPtr<IWICBitmap> pixels);
    int pixelWidth() const override { return width; }
    int pixelHeight() const override { return height; }
    std::unique_ptr<CDrawContext> createDrawContext(double scale, const CRect& clip = {}) override;
    void flush() override {}
    std::unique_ptr<IPlatformOffscreen> copy() const override;
    PixelImage pixels() const override;

private:
    D2DOffscreen(ComPtr<IWICBitmap> pixels, ComPtr<ID2D1RenderTarget> target, int w, int h);
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    int width;
    int height;
};

}  // namespace VSTGUI
