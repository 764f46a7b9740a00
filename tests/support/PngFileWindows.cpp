// PNG files through the Windows Imaging Component: the test programs write
// their renders and screenshots with it and read the references back.
#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "support/PngFile.h"

namespace TestHost {

namespace {

using Microsoft::WRL::ComPtr;

// The first call, with length -1, returns the size including the terminator; the second call fills
// the buffer. On failure n is 0, so the one-character buffer is cut back to an empty string.
std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

// If COM is not yet initialised on this thread, it initialises it apartment-threaded and retries
// once. A failure leaves the ComPtr null, which both callers check.
ComPtr<IWICImagingFactory> factory() {
    ComPtr<IWICImagingFactory> wic;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
    if (hr == CO_E_NOTINITIALIZED) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
    }
    return wic;
}

}  // namespace

bool savePng(const VSTGUI::PixelImage& image, const std::string& path) {
    auto wic = factory();
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    // Short-circuits at the first failing step. Because the empty-image check comes before
    // CreateStream, an empty image creates no file.
    if (!wic || image.pixels.empty() || FAILED(wic->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromFilename(widen(path).c_str(), GENERIC_WRITE)) ||
        FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))))
        return false;
    // The words are 32-bit BGR with an unused fourth byte.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    // SetPixelFormat may replace the requested format with the nearest one the encoder accepts,
    // which is why the format is compared afterwards.
    if (FAILED(frame->SetPixelFormat(&format))) return false;
    // A mutable copy, since WritePixels and CreateBitmapFromMemory take a non-const BYTE pointer.
    std::vector<uint32_t> pixels = image.pixels;
    if (format != GUID_WICPixelFormat32bppBGR) {
        // The encoder wants another layout: hand it a converted copy.
        ComPtr<IWICBitmap> source;
        ComPtr<IWICFormatConverter> converter;
        // Rows are packed, width x 4 bytes each. A 720 x 500 image has a stride of 2880 and a
        // buffer of 1,440,000 bytes.
        const UINT stride = static_cast<UINT>(image.width) * 4;
        if (FAILED(wic->CreateBitmapFromMemory(static_cast<UINT>(image.width), static_cast<UINT>(image.height),
                                               GUID_WICPixelFormat32bppBGR, stride,
                                               stride * static_cast<UINT>(image.height),
                                               reinterpret_cast<BYTE*>(pixels.data()), &source)) ||
            FAILED(wic->CreateFormatConverter(&converter)) ||
            FAILED(converter->Initialize(source.Get(), format, WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom)) ||
            FAILED(frame->WriteSource(converter.Get(), nullptr)))
            return false;
    } else {
        const UINT stride = static_cast<UINT>(image.width) * 4;
        if (FAILED(frame->WritePixels(static_cast<UINT>(image.height), stride, stride * static_cast<UINT>(image.height),
                                      reinterpret_cast<BYTE*>(pixels.data()))))
            return false;
    }
    // The frame must be committed before the encoder. Either failure reports false.
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

VSTGUI::PixelImage loadPng(const std::string& path) {
    VSTGUI::PixelImage image;
    auto wic = factory();
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT w = 0, h = 0;
    // The converter turns whatever format the file decodes to into 32-bit BGR, one word per pixel.
    // A zero size counts as a failure and returns the empty image.
    if (!wic ||
        FAILED(wic->CreateDecoderFromFilename(widen(path).c_str(), nullptr, GENERIC_READ,
                                              WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0)
        return image;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.pixels.resize(static_cast<size_t>(w) * h);
    // A failed copy returns an image with no size and no pixels, never a partly filled one.
    if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(image.pixels.data()))))
        return {};
    // Clears the fourth byte, so that comparisons with the cairo loader's words see colour only.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFFu;
    return image;
}

}  // namespace TestHost
