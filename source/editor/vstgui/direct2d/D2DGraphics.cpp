// The Direct2D backend of the view layer: its getPlatformGraphics() and the
// panel's normal font as Windows names it (Arial, or Liberation Sans with
// the same metrics where that is what is installed, as under Wine).
#include "editor/vstgui/direct2d/D2DGraphics.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "editor/vstgui/direct2d/D2DDrawContext.h"
#include "sdk/ModuleServices.h"

namespace VSTGUI {

namespace {

const CFontDesc normalFont("Arial, Liberation Sans", 12);

// Families with Japanese glyphs: Windows' own, then what Wine finds through
// fontconfig on Linux.
constexpr const wchar_t* kJapaneseFamilies[] = {L"Meiryo", L"Yu Gothic", L"MS UI Gothic", L"IPAGothic",
                                                L"IPAPGothic", L"Noto Sans CJK JP"};
constexpr DWRITE_UNICODE_RANGE kJapaneseRanges[] = {
    {0x3000, 0x30FF},  // punctuation, hiragana, katakana
    {0x3400, 0x9FFF},  // kanji
    {0xF900, 0xFAFF},  // compatibility kanji
    {0xFF00, 0xFFEF},  // full- and half-width forms
};

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

ComPtr<IDWriteFontCollection> systemFonts() {
    ComPtr<IDWriteFontCollection> fonts;
    if (d2dFactories().dwrite) d2dFactories().dwrite->GetSystemFontCollection(&fonts, FALSE);
    return fonts;
}

ComPtr<IDWriteFont> installedFont(IDWriteFontCollection* fonts, const std::wstring& family) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    ComPtr<IDWriteFontFamily> f;
    ComPtr<IDWriteFont> font;
    if (!fonts || FAILED(fonts->FindFamilyName(family.c_str(), &index, &exists)) || !exists ||
        FAILED(fonts->GetFontFamily(index, &f)) ||
        FAILED(f->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                       &font)))
        return nullptr;
    return font;
}

// The families of a font's comma-separated list, trimmed.
std::vector<std::wstring> familiesOf(CFontRef font) {
    std::vector<std::wstring> out;
    const std::wstring list = widen((font ? font : kNormalFont)->getName());
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(L',', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring name = list.substr(start, end - start);
        name.erase(0, name.find_first_not_of(L' '));
        name.erase(name.find_last_not_of(L' ') + 1);
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

// The first installed family of the font's list (the first named when none is).
std::wstring installedFamily(CFontRef font) {
    const auto families = familiesOf(font);
    auto fonts = systemFonts();
    for (const auto& f : families)
        if (installedFont(fonts.Get(), f)) return f;
    return families.empty() ? std::wstring(L"Arial") : families.front();
}

// The families with Japanese glyphs that are installed, in our order.
std::vector<const WCHAR*> installedJapaneseFamilies(IDWriteFactory* dwrite) {
    ComPtr<IDWriteFontCollection> fonts;
    dwrite->GetSystemFontCollection(&fonts, FALSE);
    std::vector<const WCHAR*> installed;
    for (const wchar_t* f : kJapaneseFamilies)
        if (installedFont(fonts.Get(), f)) installed.push_back(f);
    return installed;
}

ComPtr<IDWriteFontFallback> makeJapaneseFallback(IDWriteFactory* dwrite) {
    ComPtr<IDWriteFactory2> factory2;
    ComPtr<IDWriteFontFallbackBuilder> builder;
    ComPtr<IDWriteFontFallback> system;
    ComPtr<IDWriteFontFallback> fallback;
    if (FAILED(dwrite->QueryInterface(IID_PPV_ARGS(&factory2))) ||
        FAILED(factory2->CreateFontFallbackBuilder(&builder)))
        return nullptr;
    std::vector<const WCHAR*> installed = installedJapaneseFamilies(dwrite);
    if (!installed.empty())
        builder->AddMapping(kJapaneseRanges, static_cast<UINT32>(std::size(kJapaneseRanges)), installed.data(),
                            static_cast<UINT32>(installed.size()), nullptr, nullptr, nullptr, 1.0f);
    if (SUCCEEDED(factory2->GetSystemFontFallback(&system))) builder->AddMappings(system.Get());
    if (FAILED(builder->CreateFontFallback(&fallback))) return nullptr;
    return fallback;
}

// An entry point of a system DLL, loaded from the system folder only (never
// from the host's or the current folder) when the first editor draws: a host
// that scans the plug-in or only plays it never loads Direct2D or DirectWrite.
// The DLL stays loaded for the rest of the process, as if the host had
// imported it; null when the system has none.
template <typename Function>
Function systemEntry(const wchar_t* dll, const char* name) {
    const HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using CreateD2DFactory = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
using CreateDWriteFactory = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);

D2DFactories makeFactories() {
    D2DFactories f;
    D2D1_FACTORY_OPTIONS options{};
    if (const auto create = systemEntry<CreateD2DFactory>(L"d2d1.dll", "D2D1CreateFactory"))
        create(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), &options,
               reinterpret_cast<void**>(f.d2d.GetAddressOf()));
    if (const auto create = systemEntry<CreateDWriteFactory>(L"dwrite.dll", "DWriteCreateFactory"))
        create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), reinterpret_cast<IUnknown**>(f.dwrite.GetAddressOf()));
    // WIC comes through COM, which loads windowscodecs.dll itself.
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f.wic));
    if (hr == CO_E_NOTINITIALIZED) {
        // A thread without COM (a test program): it gets an apartment.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f.wic));
    }
    if (f.d2d) {
        D2D1_STROKE_STYLE_PROPERTIES round{};
        round.startCap = round.endCap = round.dashCap = D2D1_CAP_STYLE_ROUND;
        round.lineJoin = D2D1_LINE_JOIN_MITER;
        round.miterLimit = 10.0f;
        f.d2d->CreateStrokeStyle(&round, nullptr, 0, &f.roundCaps);
    }
    if (f.dwrite) f.fallback = makeJapaneseFallback(f.dwrite.Get());
    return f;
}

// The first frame of a decoder, as 32-bit premultiplied BGRA.
ComPtr<IWICBitmap> decoded(IWICBitmapDecoder* decoder) {
    IWICImagingFactory* wic = d2dFactories().wic.Get();
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    ComPtr<IWICBitmap> bitmap;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(wic->CreateBitmapFromSource(converter.Get(), WICBitmapCacheOnLoad, &bitmap)))
        return nullptr;
    UINT w = 0, h = 0;
    if (FAILED(bitmap->GetSize(&w, &h)) || w == 0 || h == 0) return nullptr;
    return bitmap;
}

ComPtr<IWICBitmap> decodeFile(const std::string& path) {
    IWICImagingFactory* wic = d2dFactories().wic.Get();
    ComPtr<IWICBitmapDecoder> decoder;
    if (!wic || FAILED(wic->CreateDecoderFromFilename(widen(path).c_str(), nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, &decoder)))
        return nullptr;
    return decoded(decoder.Get());
}

// A PNG resource built into the module (it stays loaded with the module).
ComPtr<IWICBitmap> decodeModuleResource(const std::string& name) {
    IWICImagingFactory* wic = d2dFactories().wic.Get();
    const Tolmer::ModuleResource resource = Tolmer::moduleResource(name.c_str());
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    if (!wic || !resource.data || FAILED(wic->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(resource.data), static_cast<DWORD>(resource.size))) ||
        FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)))
        return nullptr;
    return decoded(decoder.Get());
}

class D2DGraphics final : public IPlatformGraphics {
public:
    // From the module's own resources when no folder is set (the module's
    // resource directory is none), else from the folder's files.
    std::unique_ptr<IPlatformBitmap> loadResource(const std::string& directory,
                                                  const std::string& name) const override {
        ComPtr<IWICBitmap> pixels = directory.empty() ? decodeModuleResource(name) : decodeFile(directory + "/" + name);
        return pixels ? std::make_unique<D2DBitmap>(pixels) : nullptr;
    }

    std::string moduleResourceDirectory() const override { return {}; }

    std::unique_ptr<IPlatformOffscreen> createOffscreen(int width, int height) const override {
        return D2DOffscreen::create(width, height);
    }

    CPoint textSize(const std::string& text, CFontRef font) const override {
        if (text.empty()) return {};
        auto layout = d2dTextLayout(text, font);
        DWRITE_TEXT_METRICS metrics{};
        if (!layout || FAILED(layout->GetMetrics(&metrics))) return {};
        return {metrics.widthIncludingTrailingWhitespace, metrics.height};
    }

    int missingGlyphs(const std::string& text, CFontRef font) const override {
        if (text.empty()) return 0;
        auto fonts = systemFonts();
        std::vector<ComPtr<IDWriteFont>> candidates;
        if (auto primary = installedFont(fonts.Get(), installedFamily(font))) candidates.push_back(primary);
        for (const wchar_t* f : kJapaneseFamilies)
            if (auto japanese = installedFont(fonts.Get(), f)) candidates.push_back(japanese);
        const std::wstring wide = widen(text);
        int missing = 0;
        for (size_t i = 0; i < wide.size(); ++i) {
            UINT32 c = wide[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
            if (c < 0x20) continue;
            bool found = false;
            for (const auto& candidate : candidates) {
                BOOL has = FALSE;
                if (SUCCEEDED(candidate->HasCharacter(c, &has)) && has) {
                    found = true;
                    break;
                }
            }
            if (!found) ++missing;
        }
        return missing;
    }
};

}  // namespace

const CFontRef kNormalFont = &normalFont;

const IPlatformGraphics& getPlatformGraphics() {
    static const D2DGraphics graphics;
    return graphics;
}

namespace {

// The factories once made; released when the module exits (ExitDll), never
// from the loader's unload of the module, where releasing them could call
// into DLLs already unloaded or wait on the loader's lock: a host that
// unloads the module without exiting it leaves them to the process.
std::mutex factoriesMutex;
D2DFactories* madeFactories = nullptr;

void releaseFactories() {
    D2DFactories* made = nullptr;
    {
        std::lock_guard<std::mutex> lock(factoriesMutex);
        made = std::exchange(madeFactories, nullptr);
    }
    delete made;
}

}  // namespace

const D2DFactories& d2dFactories() {
    std::lock_guard<std::mutex> lock(factoriesMutex);
    if (!madeFactories) {
        madeFactories = new D2DFactories(makeFactories());
        Tolmer::releaseAtModuleExit(&releaseFactories);
    }
    return *madeFactories;
}

std::wstring d2dJapaneseFamily() {
    if (!d2dFactories().dwrite) return {};
    const std::vector<const WCHAR*> installed = installedJapaneseFamilies(d2dFactories().dwrite.Get());
    return installed.empty() ? std::wstring() : std::wstring(installed.front());
}

ComPtr<IDWriteTextFormat> d2dTextFormat(CFontRef font) {
    const D2DFactories& f = d2dFactories();
    ComPtr<IDWriteTextFormat> format;
    if (!f.dwrite ||
        FAILED(f.dwrite->CreateTextFormat(installedFamily(font).c_str(), nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                          static_cast<FLOAT>((font ? font : kNormalFont)->getSize()), L"en-us",
                                          &format)))
        return nullptr;
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    ComPtr<IDWriteTextFormat1> format1;
    if (f.fallback && SUCCEEDED(format.As(&format1))) format1->SetFontFallback(f.fallback.Get());
    return format;
}

ComPtr<IDWriteTextLayout> d2dTextLayout(const std::string& text, CFontRef font) {
    auto format = d2dTextFormat(font);
    ComPtr<IDWriteTextLayout> layout;
    const std::wstring wide = widen(text);
    if (!format || FAILED(d2dFactories().dwrite->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()),
                                                                  format.Get(), 1e6f, 1e6f, &layout)))
        return nullptr;
    return layout;
}

D2DBitmap::D2DBitmap(ComPtr<IWICBitmap> pixels) : bitmap(std::move(pixels)) {
    UINT w = 0, h = 0;
    bitmap->GetSize(&w, &h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

namespace {
std::atomic<long> deviceCopiesMade{0};
std::atomic<long> deviceCopiesAlive{0};
}  // namespace

D2DBitmapCache::~D2DBitmapCache() { deviceCopiesAlive -= static_cast<long>(entries.size()); }

ID2D1Bitmap* D2DBitmapCache::get(ID2D1RenderTarget* target, const D2DBitmap& bitmap) {
    const size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.lifetime.expired(); }),
                  entries.end());
    deviceCopiesAlive -= static_cast<long>(before - entries.size());
    for (const Entry& e : entries)
        if (e.bitmap == &bitmap) return e.copy.Get();
    ComPtr<ID2D1Bitmap> copy;
    if (!target || FAILED(target->CreateBitmapFromWicBitmap(bitmap.source(), nullptr, &copy))) return nullptr;
    ++deviceCopiesMade;
    ++deviceCopiesAlive;
    entries.push_back({&bitmap, bitmap.lifetime(), copy});
    return copy.Get();
}

long D2DBitmapCache::created() { return deviceCopiesMade; }
long D2DBitmapCache::alive() { return deviceCopiesAlive; }

D2DOffscreen::D2DOffscreen(ComPtr<IWICBitmap> pixels, ComPtr<ID2D1RenderTarget> rt, int w, int h)
    : bitmap(std::move(pixels)), target(std::move(rt)), width(w), height(h) {}

std::unique_ptr<D2DOffscreen> D2DOffscreen::create(int width, int height) {
    const D2DFactories& f = d2dFactories();
    ComPtr<IWICBitmap> pixels;
    ComPtr<ID2D1RenderTarget> rt;
    D2D1_RENDER_TARGET_PROPERTIES props{};
    props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    props.dpiX = props.dpiY = 96.0f;  // one unit, one pixel
    if (width <= 0 || height <= 0 || !f.ready() ||
        FAILED(f.wic->CreateBitmap(static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapCacheOnLoad, &pixels)) ||
        FAILED(f.d2d->CreateWicBitmapRenderTarget(pixels.Get(), &props, &rt)))
        return nullptr;
    // Opaque black to begin with, as every backend's images.
    rt->BeginDraw();
    const D2D1_COLOR_F black = {0, 0, 0, 1};
    rt->Clear(&black);
    if (FAILED(rt->EndDraw())) return nullptr;
    return std::unique_ptr<D2DOffscreen>(new D2DOffscreen(std::move(pixels), std::move(rt), width, height));
}

std::unique_ptr<CDrawContext> D2DOffscreen::createDrawContext(double scale, const CRect& clip) {
    return std::make_unique<D2DDrawContext>(target, bitmaps.get(), scale, clip);
}

// Drawn into a new image through its target: a target made on a WIC bitmap
// that already holds pixels may not start from them (under Wine it starts
// from black and writes all of it back at the end of a draw).
std::unique_ptr<IPlatformOffscreen> D2DOffscreen::copy() const {
    auto out = create(width, height);
    ComPtr<ID2D1Bitmap> source;
    if (!out || FAILED(out->target->CreateBitmapFromWicBitmap(bitmap.Get(), nullptr, &source))) return nullptr;
    out->target->BeginDraw();
    out->target->DrawBitmap(source.Get(), nullptr, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
    if (FAILED(out->target->EndDraw())) return nullptr;
    return out;
}

PixelImage D2DOffscreen::pixels() const {
    PixelImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(bitmap->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height),
                                  reinterpret_cast<BYTE*>(image.pixels.data()))))
        std::fill(image.pixels.begin(), image.pixels.end(), 0u);
    for (uint32_t& p : image.pixels) p &= 0xFFFFFFu;
    return image;
}

}  // namespace VSTGUI
